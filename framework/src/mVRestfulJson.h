#pragma once
// The field readers of the case server's reply records.

#include "framework/mVRestfulRecords.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <cstdint>

namespace mVRestfulJson
{
// A JSON number with an integral value: true, with value the number, or 0 when it lies
// outside the 32-bit range. Anything else: false.
bool IntegralValue(const QJsonValue& json, int32_t& value);
// The integral value, 0 when there is none.
int32_t IntOrZero(const QJsonValue& json);
// The decimal text of IntOrZero.
QString NumberText(const QJsonValue& json);
// The string, empty when the value is not a JSON string.
QString PlainText(const QJsonValue& json);
// The object, empty when the value is not a JSON object.
QJsonObject ObjectOf(const QJsonValue& json);
// The document's object; false when bytes are not one.
bool ParseObject(const QByteArray& bytes, QJsonObject& object);
// Whether list, with the arrays under nestedKey in its elements (when given), holds at most
// mVRestfulApi::kMaxListEntries entries. Counted from the arrays' lengths before any record is
// built, and no further than the bound; a refusal writes a debug line.
bool FitsListBound(const QJsonArray& list, const QString& nestedKey = QString());
// The failure of a reply whose lists FitsListBound refused.
mVRestFailure ListTooLong();
} // namespace mVRestfulJson

// destination keeps its value unless object[key] is an integral number / a string.
void ReadJsonIntField(const QJsonObject& object, const QString& key, int32_t& destination);
void ReadJsonStringField(const QJsonObject& object, const QString& key, QString& destination);
// destination = object[key] when that is an object, else empty.
void ReadJsonObjectField(const QJsonObject& object, const QString& key, QJsonObject& destination);
