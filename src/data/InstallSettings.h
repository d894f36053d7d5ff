#pragma once
// Settings of this installation, not of the shared data: an INI file
// "Quira.ini" in the program folder. It holds values a site may need to
// change without a rebuild (service codes, addresses of online services);
// every reader passes the value that applies when the file or key is missing.
#include <QString>
#include <QVariant>

class InstallSettings {
public:
    // `programFolder` ends in the folder separator (TDM::BaseFolder).
    explicit InstallSettings(const QString& programFolder);

    QVariant value(const QString& key, const QVariant& defaultValue = {}) const;
    QString fileName() const { return m_fileName; }

    // Opens the PDF manual named under "Manuals/<key>" from the maker's site
    // ("Maker/Site" + "/Tosyo/") in the browser; nothing when either is not
    // configured, and a failure is not reported.
    void openManual(const QString& key) const;

private:
    QString m_fileName;
};
