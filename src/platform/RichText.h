#pragma once
// The memo files of the letters and cards ("Memo1.txt", "Memo2.txt") are rich
// text (RTF) as the Windows rich-edit box writes them. We keep what those
// boxes use: the text with its paragraphs and one font size; every other
// control word is read past. Japanese text is read from \uN and from code
// page 932 \'hh escapes, and written as \'hh where code page 932 has the
// character (as existing files hold it), as \uN otherwise.
#include <QByteArray>
#include <QString>

class QTextEdit;

namespace RichText {

struct Document {
    QString text;            // paragraphs separated by "\n"
    double pointSize = 0;    // the first \fs of the body; 0 when none
};

Document read(const QByteArray& rtf);
// pointSize 0 or less writes no \fs.
QByteArray write(const QString& text, double pointSize);

// Fills the box from the file: its plain text, and its font size when the
// file sets one. A missing or unreadable file leaves the box as it is;
// false then.
bool load(QTextEdit& box, const QString& fileName);
// Writes the box's plain text and font size to the file, replacing it whole;
// the file error, empty on success.
QString save(const QTextEdit& box, const QString& fileName);

} // namespace RichText
