#pragma once
// Compact JSON text of an answer in the order it was sent: no blanks between
// tokens, strings with their characters written as themselves. QJsonObject
// sorts keys, so answers read by position are rewritten by this reader.
#include <QByteArray>
#include <QString>
#include <optional>

namespace OrderedJson {

// The compact text of a UTF-8 JSON document; nullopt when it is not JSON.
std::optional<QString> compact(const QByteArray& utf8);

} // namespace OrderedJson
