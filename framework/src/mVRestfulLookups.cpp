// The file, photo, retainer and revisit lookups of the server client (style B replies).
#include "framework/mVRestfulApi.h"
#include "framework/src/mVRestfulJson.h"

#include <QDebug>
#include <QJsonArray>

using namespace mVRestfulJson;

namespace
{
// The reply's "data" when "success" is the boolean true; false otherwise.
bool Payload(const QJsonObject& reply, QJsonValue& data)
{
    // A missing key gives an undefined value, so an empty reply object is refused here, as are the
    // number 1 and the string "true".
    const QJsonValue success = reply.value(QStringLiteral("success"));
    if (!success.isBool() || !success.toBool())
        return false;
    // True says nothing about the shape of data, which may still be null or undefined. Callers
    // therefore convert it with ObjectOf or toArray and test the result for emptiness.
    data = reply.value(QStringLiteral("data"));
    return true;
}

// The server's photo key number of each kind, FrontalRepose (1) first.
constexpr int kPhotoKeyOfKind[] = {2, 3, 1, 11, 4, 5, 6, 7, 8, 9, 10};

// Each listed key ends up in the map, with empty text when the value is missing or not a string,
// so a reader cannot tell absent from empty. An entry already under the key is replaced.
void StoreTexts(const QJsonObject& object, std::initializer_list<const char*> keys,
                QMap<QString, QString>& map)
{
    for (const char* key : keys)
        map.insert(QLatin1String(key), PlainText(object.value(QLatin1String(key))));
}

// The maps hold only strings, so numbers are stored as decimal text: 42 becomes "42", while a
// missing value or 4.5 becomes "0".
void StoreNumbers(const QJsonObject& object, std::initializer_list<const char*> keys,
                  QMap<QString, QString>& map)
{
    for (const char* key : keys)
        map.insert(QLatin1String(key), NumberText(object.value(QLatin1String(key))));
}

// Keeps the server's own numbering, photo1 to photo11, as map keys. No translation to image kinds
// happens here, unlike in QueryPhotoUrl.
void StorePhotos(const QJsonObject& object, QMap<QString, QString>& map)
{
    for (int i = 1; i <= 11; ++i)
    {
        const QString key = QStringLiteral("photo%1").arg(i);
        map.insert(key, PlainText(object.value(key)));
    }
}
} // namespace

// Only the first list element is used. url keeps its old value when the reply is refused or has no
// usable first element; after that it is overwritten, even with empty text when the result is
// false.
bool mVRestfulApi::QueryMeasureFileUrl(const QString& caseId, QString& url)
{
    QJsonValue data;
    if (!Payload(PostLookup(QStringLiteral("/Case/queryCaseDiagnosisList"),
                            {{QStringLiteral("caseId"), caseId}}),
                 data))
        return false;
    // toArray gives an empty array for any other JSON type. The emptiness test must precede
    // first(), which requires at least one element.
    const QJsonArray list = data.toArray();
    const QJsonObject first = list.isEmpty() ? QJsonObject() : ObjectOf(list.first());
    if (first.isEmpty())
        return false;
    url = PlainText(first.value(QStringLiteral("diagnosisFile")));
    return !url.isEmpty();
}

bool mVRestfulApi::QueryModelFileUrl(const QString& caseId, QString& url,
                                     const QString& caseCurrentStage) const
{
    QJsonValue data;
    if (!Payload(PostLookup(QStringLiteral("/Case/queryCasePrepareModelLatest"),
                            {{QStringLiteral("caseCurrentStage"), caseCurrentStage},
                             {QStringLiteral("caseId"), caseId}}),
                 data))
        return false;
    // An object without members is treated like a missing one, and url is left untouched in both
    // cases.
    const QJsonObject object = ObjectOf(data);
    if (object.isEmpty())
        return false;
    url = PlainText(object.value(QStringLiteral("dentalPath")));
    // An empty address cannot be opened: reporting it as found would hide the failure.
    qDebug() << "model file address" << (url.isEmpty() ? "missing" : "received");
    return !url.isEmpty();
}

bool mVRestfulApi::QueryPlanFileUrl(const QString& treatmentId, QString& url)
{
    QJsonValue data;
    if (!Payload(PostLookup(QStringLiteral("/Case/queryCaseTreatmentById"),
                            {{QStringLiteral("treatmentId"), treatmentId}}),
                 data))
        return false;
    const QJsonObject object = ObjectOf(data);
    if (object.isEmpty())
        return false;
    url = PlainText(object.value(QStringLiteral("treatmentPath")));
    // The debug line tells only whether an address arrived, and keeps the address itself out of
    // the log.
    qDebug() << "plan file address" << (url.isEmpty() ? "missing" : "received");
    return !url.isEmpty();
}

// Adds to urls without clearing it, so entries from an earlier call survive unless replaced. True
// means that a recipe was found, not that it held any photo.
bool mVRestfulApi::QueryPhotoUrl(const QString& caseId,
                                 QMap<mV::CaseImageType, QString>& urls) const
{
    QJsonValue data;
    if (!Payload(PostLookup(QStringLiteral("/Recipe/loadCaseRawData"),
                            {{QStringLiteral("caseId"), caseId}}),
                 data))
        return false;
    // The inner ObjectOf gives an empty object when data has another type, so a fault at either
    // level ends in the same emptiness test.
    const QJsonObject recipe = ObjectOf(ObjectOf(data).value(QStringLiteral("recipe")));
    if (recipe.isEmpty())
        return false;
    for (int kind = mV::FrontalRepose; kind <= mV::Panoramic; ++kind)
    {
        // Kinds start at 1 and the table at index 0, hence the minus one: kind 1 reads photo2,
        // kind 3 reads photo1 and kind 4 reads photo11. The table has 11 entries, so a kind added
        // to the loop's range needs an entry too.
        const QString key = QStringLiteral("photo%1").arg(kPhotoKeyOfKind[kind - 1]);
        const QString url = PlainText(recipe.value(key));
        if (!url.isEmpty())
            urls.insert(static_cast<mV::CaseImageType>(kind), url);
    }
    return true;
}

// Shared body of QueryPreStlUrl and QueryRawStlUrl, which differ only in the path they pass.
bool mVRestfulApi::QueryJawScans(const QString& path, const QString& caseId, QString& upperUrl,
                                 QString& lowerUrl, const QString& caseCurrentStage) const
{
    QJsonValue data;
    if (!Payload(PostLookup(path, {{QStringLiteral("caseCurrentStage"), caseCurrentStage},
                                   {QStringLiteral("caseId"), caseId}}),
                 data))
        return false;
    const QJsonObject object = ObjectOf(data);
    if (object.isEmpty())
        return false;
    // Both outputs are assigned before either is tested, so on a false result one of them may hold
    // an address and the other be empty.
    upperUrl = PlainText(object.value(QStringLiteral("modelUpper")));
    lowerUrl = PlainText(object.value(QStringLiteral("modelLower")));
    return !upperUrl.isEmpty() && !lowerUrl.isEmpty();
}

bool mVRestfulApi::QueryPreStlUrl(const QString& caseId, QString& upperUrl, QString& lowerUrl,
                                  const QString& caseCurrentStage) const
{
    return QueryJawScans(QStringLiteral("/Case/queryCaseDentalPrimevalMedicineLatest"), caseId,
                         upperUrl, lowerUrl, caseCurrentStage);
}

bool mVRestfulApi::QueryRawStlUrl(const QString& caseId, QString& upperUrl, QString& lowerUrl,
                                  const QString& caseCurrentStage) const
{
    return QueryJawScans(QStringLiteral("/Case/queryCaseDentalInitialLatest"), caseId, upperUrl,
                         lowerUrl, caseCurrentStage);
}

// Uses the same request as QueryPhotoUrl and QueryRetainerRecipeData but reads a different block
// of the reply. It sends no case stage, so it cannot go through QueryJawScans.
bool mVRestfulApi::QueryRefinedStlUrl(const QString& caseId, QString& upperUrl,
                                      QString& lowerUrl) const
{
    QJsonValue data;
    if (!Payload(PostLookup(QStringLiteral("/Recipe/loadCaseRawData"),
                            {{QStringLiteral("caseId"), caseId}}),
                 data))
        return false;
    const QJsonObject prepare = ObjectOf(ObjectOf(data).value(QStringLiteral("dentalForPrepare")));
    if (prepare.isEmpty())
        return false;
    upperUrl = PlainText(prepare.value(QStringLiteral("modelUpper")));
    lowerUrl = PlainText(prepare.value(QStringLiteral("modelLower")));
    // Both scans are needed to use either; an empty one is not a found scan.
    return !upperUrl.isEmpty() && !lowerUrl.isEmpty();
}

// There is no separate failure result: a refused reply or an empty recipe returns the record just
// as it was constructed.
stRetainerRecipe mVRestfulApi::QueryRetainerRecipeData(const QString& caseId)
{
    stRetainerRecipe record;
    QJsonValue data;
    if (!Payload(PostLookup(QStringLiteral("/Recipe/loadCaseRawData"),
                            {{QStringLiteral("caseId"), caseId}}),
                 data))
        return record;
    const QJsonObject recipe = ObjectOf(ObjectOf(data).value(QStringLiteral("recipe")));
    if (recipe.isEmpty())
        return record;
    // Pairing each key with its member pointer lets one loop fill the fields. The order of the
    // rows has no effect, but a new integer field needs its own row to be read.
    const std::pair<const char*, int32_t stRetainerRecipe::*> ints[] = {
        {"item1", &stRetainerRecipe::item1},         {"retainer2", &stRetainerRecipe::retainer2},
        {"retainer3", &stRetainerRecipe::retainer3}, {"retainer4", &stRetainerRecipe::retainer4},
        {"retainer5", &stRetainerRecipe::retainer5}, {"retainer6", &stRetainerRecipe::retainer6},
        {"retainer9", &stRetainerRecipe::retainer9}, {"retainer7", &stRetainerRecipe::retainer7},
        {"retainer8", &stRetainerRecipe::retainer8}};
    // IntOrZero assigns in each case, so a missing or non-integral value sets the field to 0
    // instead of keeping its initial value.
    for (const auto& [key, field] : ints)
        record.*field = IntOrZero(recipe.value(QLatin1String(key)));
    record.retainer8Tooth = PlainText(recipe.value(QStringLiteral("retainer8Tooth")));
    record.item12 = PlainText(recipe.value(QStringLiteral("item12")));
    return record;
}

// Fills the six maps block by block and stops at the first block that is missing or empty. Maps
// filled before that point keep their new entries, so on false the outputs may be partly written.
// None of the maps is cleared first.
bool mVRestfulApi::QueryRevisitRecordData(const QString& revisitRecordId,
                                          QMap<QString, QString>& revisit,
                                          QMap<QString, QString>& segmentation,
                                          QMap<QString, QString>& treatment,
                                          QMap<QString, QString>& diagnosis,
                                          QMap<QString, QString>& images,
                                          QMap<QString, QString>& patient)
{
    QJsonValue payload;
    if (!Payload(PostLookup(QStringLiteral("/RevisitRecord/queryCaseRevisitRecordData"),
                            {{QStringLiteral("revisitRecordId"), revisitRecordId}}),
                 payload))
        return false;
    const QJsonObject data = ObjectOf(payload);
    if (data.isEmpty())
        return false;
    // Captures data by reference, so it is usable only within this call. A missing block comes
    // back as an empty object, which each caller below tests.
    const auto block = [&data](const char* key)
    { return ObjectOf(data.value(QLatin1String(key))); };

    const QJsonObject revisitEntity = block("revisitRecordEntity");
    if (revisitEntity.isEmpty())
        return false;
    StoreNumbers(revisitEntity, {"revisitStage", "treatmentId"}, revisit);
    StoreTexts(revisitEntity, {"revisitPeriod"}, revisit);
    // The photo keys are the same ones the image block uses further down, so revisit and images
    // must be different maps or the later block would overwrite these entries.
    StorePhotos(revisitEntity, revisit);
    StoreTexts(revisitEntity, {"modelUpperUrl", "modelLowerUrl", "modelSegmentationUrl"}, revisit);
    StoreNumbers(revisitEntity, {"createDate"}, revisit);

    const QJsonObject treatmentEntity = block("treatmentEntity");
    if (treatmentEntity.isEmpty())
        return false;
    // The treatmentId key is also stored in revisit, from the revisit block. Each map keeps the
    // value of its own block, and the two are not compared.
    StoreNumbers(treatmentEntity, {"treatmentId", "caseId", "patientId"}, treatment);
    StoreTexts(treatmentEntity, {"treatmentPath"}, treatment);

    const QJsonObject segmentationEntity = block("dentalSegmentationEntity");
    if (segmentationEntity.isEmpty())
        return false;
    StoreTexts(segmentationEntity, {"dentalPath"}, segmentation);

    const QJsonObject imageEntity = block("caseImageEntity");
    if (imageEntity.isEmpty())
        return false;
    StorePhotos(imageEntity, images);

    const QJsonObject caseInfo = block("caseInfoVo");
    if (caseInfo.isEmpty())
        return false;
    StoreTexts(caseInfo, {"address", "patientName"}, patient);
    // The patientId comes from the case block here and from the treatment block above, again
    // without a comparison.
    StoreNumbers(caseInfo, {"patientId"}, patient);
    StoreTexts(caseInfo, {"doctorName"}, patient);

    const QJsonObject diagnosisEntity = block("diagnosisEntity");
    // The last block is as mandatory as the others: without it the result is false although the
    // other five maps are already filled.
    if (diagnosisEntity.isEmpty())
        return false;
    StoreTexts(diagnosisEntity, {"diagnosisFile"}, diagnosis);
    return true;
}
