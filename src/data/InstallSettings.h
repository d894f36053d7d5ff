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

    // A web address of the file ("Maker/Site"), trimmed; when the file does
    // not give it, says which key is missing and where, and returns "".
    QString address(const QString& key) const;

    // Opens the PDF manual named under "Manuals/<key>" from the maker's site
    // ("Maker/Site" + "/Tosyo/") in the browser; a missing address is said,
    // a failure of the browser is not reported.
    void openManual(const QString& key) const;

private:
    QString m_fileName;
};
