// The case queries of the server client: the web-check record, the raw case data, the
// treatment tree and the treatments of one version.
#include "framework/mVRestfulApi.h"
#include "framework/src/mVRestfulJson.h"

#include <QDebug>
#include <QJsonArray>

using namespace mVRestfulJson;

namespace
{
// Member pointers per block keep the key lists in one place.
template <typename Record> struct IntField
{
    // Points at a string literal in the tables below, so it needs no owner. It is read as Latin-1,
    // which the plain ASCII keys satisfy.
    const char* key;
    // Names a member of Record rather than an address, so one static table serves every record;
    // ReadFields joins the two with record.*entry.field. Binding it to a member of any other type
    // than int32_t does not compile.
    int32_t Record::*field;
};
template <typename Record> struct TextField
{
    const char* key;
    QString Record::*field;
};

// Fills a record from its two tables. N and M are deduced from the arrays, so a new field needs
// only a new row and no count to update. Both tables must have at least one row, since an array of
// length zero cannot be declared; a block with a few fields, such as the diagnosis, is read
// directly instead.
template <typename Record, size_t N, size_t M>
void ReadFields(const QJsonObject& object, Record& record, const IntField<Record> (&ints)[N],
                const TextField<Record> (&texts)[M])
{
    for (const auto& entry : ints)
        ReadJsonIntField(object, QLatin1String(entry.key), record.*entry.field);
    for (const auto& entry : texts)
        ReadJsonStringField(object, QLatin1String(entry.key), record.*entry.field);
}

// Used for the "caseInfo" block of both the web-check record and the raw case data, so a change to
// these tables reaches both queries.
void ReadCaseInfo(const QJsonObject& object, stCaseInfo& info)
{
    // Each row pairs the server's spelling of a key with the member that receives it. The compiler
    // checks the member but not the text, so a misspelt key still builds and the value the server
    // sent is not picked up. The order of the rows has no effect, as each value is looked up by
    // its key.
    static const IntField<stCaseInfo> ints[] = {
        {"caseId", &stCaseInfo::caseId},
        {"statusId", &stCaseInfo::statusId},
        {"caseNum", &stCaseInfo::caseNum},
        {"packageType", &stCaseInfo::packageType},
        {"patientId", &stCaseInfo::patientId},
        {"doctorId", &stCaseInfo::doctorId},
        {"clinicId", &stCaseInfo::clinicId},
        {"treatmentId", &stCaseInfo::treatmentId},
        {"archiveTag", &stCaseInfo::archiveTag},
        {"archiveDate", &stCaseInfo::archiveDate},
        {"recipeType", &stCaseInfo::recipeType},
        {"treatmentIdOrder", &stCaseInfo::treatmentIdOrder},
        {"factoryId", &stCaseInfo::factoryId},
        {"caseCurrentStage", &stCaseInfo::caseCurrentStage},
        {"caseMaxStage", &stCaseInfo::caseMaxStage},
        {"caseIdLatest", &stCaseInfo::caseIdLatest},
        {"statusStageMin", &stCaseInfo::statusStageMin},
        {"statusStageMax", &stCaseInfo::statusStageMax},
        {"treatmentTechnician", &stCaseInfo::treatmentTechnician},
        {"treatmentVersionMainCount", &stCaseInfo::treatmentVersionMainCount}};
    static const TextField<stCaseInfo> texts[] = {{"patientName", &stCaseInfo::patientName},
                                                  {"clinicName", &stCaseInfo::clinicName},
                                                  {"doctorName", &stCaseInfo::doctorName}};
    ReadFields(object, info, ints, texts);
}

// photo1 to photo11 of a block, in number order.
template <typename Record> void ReadPhotos(const QJsonObject& object, Record& record)
{
    // Pointers to the separately named members let the loop reach them by index. Being a template,
    // this serves both caseImageEntity and the raw data's recipe, which need only have members of
    // these names.
    QString* const photos[] = {&record.photo1, &record.photo2,  &record.photo3, &record.photo4,
                               &record.photo5, &record.photo6,  &record.photo7, &record.photo8,
                               &record.photo9, &record.photo10, &record.photo11};
    // Index and key differ by one: i = 0 reads "photo1" into photo1 and i = 10 reads "photo11"
    // into photo11. The bound has to match the length of the array above, or the loop would run
    // past it or skip photos.
    for (int i = 0; i < 11; ++i)
        ReadJsonStringField(object, QStringLiteral("photo%1").arg(i + 1), *photos[i]);
}

// Reads the "dentalForPrepare" block, which only the raw case data has; the web-check record takes
// its two model paths from "dentalInitialEntity" instead.
void ReadDentalForPrepare(const QJsonObject& object, stDentalForPrepare& prepare)
{
    using R = stDentalForPrepare;
    static const IntField<R> ints[] = {{"createDate", &R::createDate},
                                       {"updateDate", &R::updateDate},
                                       {"deleteTag", &R::deleteTag},
                                       {"identalId", &R::identalId},
                                       {"caseId", &R::caseId},
                                       {"patientId", &R::patientId},
                                       {"dentalSource", &R::dentalSource},
                                       {"dentalType", &R::dentalType},
                                       {"modelExpressReceipt", &R::modelExpressReceipt},
                                       {"repairTag", &R::repairTag},
                                       {"userType", &R::userType},
                                       {"userId", &R::userId},
                                       {"caseCurrentStage", &R::caseCurrentStage}};
    static const TextField<R> texts[] = {{"modelUpper", &R::modelUpper},
                                         {"modelLower", &R::modelLower},
                                         {"modelOcclusion", &R::modelOcclusion},
                                         {"modelExpressLabel", &R::modelExpressLabel}};
    ReadFields(object, prepare, ints, texts);
}

// Reads the "dentalForDesign" block of the raw case data. Several keys, such as "caseId" and
// "identalId", also occur in the prepare block, but each fills its own record, so the two never
// overwrite each other.
void ReadDentalForDesign(const QJsonObject& object, stDentalForDesign& design)
{
    using R = stDentalForDesign;
    static const IntField<R> ints[] = {{"createDate", &R::createDate},
                                       {"updateDate", &R::updateDate},
                                       {"deleteTag", &R::deleteTag},
                                       {"sdentalId", &R::sdentalId},
                                       {"caseId", &R::caseId},
                                       {"patientId", &R::patientId},
                                       {"dentalVersion", &R::dentalVersion},
                                       {"technicianId", &R::technicianId},
                                       {"identalId", &R::identalId},
                                       {"urgentTag", &R::urgentTag},
                                       {"urgentDate", &R::urgentDate},
                                       {"caseCurrentStage", &R::caseCurrentStage}};
    static const TextField<R> texts[] = {{"dentalPath", &R::dentalPath},
                                         {"modelPath", &R::modelPath},
                                         {"modelPathNew", &R::modelPathNew},
                                         {"featurePointPath", &R::featurePointPath},
                                         {"ledInterfacePath", &R::ledInterfacePath}};
    ReadFields(object, design, ints, texts);
}

// Shared by both case records, which carry this block under the same key, "diagnosisEntity".
void ReadDiagnosis(const QJsonObject& object, stDiagnosisEntity& diagnosis)
{
    ReadJsonStringField(object, QStringLiteral("diagnosisFile"), diagnosis.diagnosisFile);
    ReadJsonIntField(object, QStringLiteral("caseCurrentStage"), diagnosis.caseCurrentStage);
}

// The named block of data, when it is a non-empty object.
bool Block(const QJsonObject& data, const char* key, QJsonObject& block)
{
    ReadJsonObjectField(data, QLatin1String(key), block);
    // An empty object counts as missing: for a block sent as {} the callers skip its fields, and
    // the record keeps the values it started with.
    return !block.isEmpty();
}

// The envelope of a case record's reply: its result code and message go into the record, and
// its "data" block is handed out. False, with a debug line, when either is not there.
bool ReadEnvelope(const QByteArray& reply, STResBase& record, QJsonObject& data)
{
    QJsonObject object;
    if (!ParseObject(reply, object))
    {
        qDebug() << "parse error";
        return false;
    }
    // The code and message are stored before the data block is looked for, so that a refusal,
    // which comes without one, still leaves its code in the record. QueryCaseWebCheckData depends
    // on this when it calls NoteResultCode after a false return.
    record.resultCode = IntOrZero(object.value(QStringLiteral("resultCode")));
    record.message = PlainText(object.value(QStringLiteral("message"))).toStdString();
    if (!Block(object, "data", data))
    {
        qDebug() << "parse error";
        return false;
    }
    return true;
}

// Every field of this record is text, including those the server sends as numbers, so the tables
// differ only in the conversion applied: NumberText for the first, PlainText for the second. Both
// have the same row type, so the compiler will not notice a key placed in the wrong one.
STTreatmentEntity ReadTreatmentEntity(const QJsonObject& object)
{
    using R = STTreatmentEntity;
    static const TextField<R> numbers[] = {{"caseCurrentStage", &R::caseCurrentStage},
                                           {"caseId", &R::caseId},
                                           {"checkTag", &R::checkTag},
                                           {"confirmTag", &R::confirmTag},
                                           {"patientId", &R::patientId},
                                           {"presenterCheckTag", &R::presenterCheckTag},
                                           {"treatmentId", &R::treatmentId},
                                           {"treatmentSource", &R::treatmentSource},
                                           {"treatmentStage", &R::treatmentStage},
                                           {"treatmentStep", &R::treatmentStep},
                                           {"treatmentVersion", &R::treatmentVersion},
                                           {"treatmentVersionMain", &R::treatmentVersionMain},
                                           {"treatmentVersionMinor", &R::treatmentVersionMinor},
                                           {"userId", &R::userId},
                                           {"userType", &R::userType}};
    static const TextField<R> texts[] = {
        {"createDate", &R::createDate},         {"iprFile", &R::iprFile},
        {"modifyPath", &R::modifyPath},         {"path", &R::path},
        {"productIns", &R::productIns},         {"remark", &R::remark},
        {"thirdModelPath", &R::thirdModelPath}, {"treatmentName", &R::treatmentName},
        {"treatmentPath", &R::treatmentPath},   {"updateDate", &R::updateDate}};
    STTreatmentEntity entity;
    // Unlike ReadFields, this assigns every listed field: a key the object lacks gives an
    // undefined value, and the converter's result for that is what the field receives.
    for (const auto& entry : numbers)
        entity.*entry.field = NumberText(object.value(QLatin1String(entry.key)));
    for (const auto& entry : texts)
        entity.*entry.field = PlainText(object.value(QLatin1String(entry.key)));
    return entity;
}

// Reads one entry of a version's treatment list together with its advice. It fills stTreatment,
// with whole numbers as integers, where the tree query fills the all-text STTreatmentEntity from
// entries of its own.
stTreatment ReadHistoryTreatment(const QJsonObject& object)
{
    stTreatment treatment;
    const QJsonValue advices = object.value(QStringLiteral("adviceList"));
    // An "adviceList" that is missing or is not an array leaves the treatment with no advice; the
    // other fields are still read.
    if (advices.isArray())
    {
        for (const QJsonValue& entry : advices.toArray())
        {
            const QJsonObject advice = ObjectOf(entry);
            stTreatmentAdvice record;
            ReadJsonStringField(advice, QStringLiteral("content"), record.content);
            ReadJsonIntField(advice, QStringLiteral("checkTag"), record.checkTag);
            ReadJsonIntField(advice, QStringLiteral("createDate"), record.createDate);
            ReadJsonIntField(advice, QStringLiteral("userType"), record.userType);
            // One record is added for each entry of the array, in the server's order, whatever the
            // entry holds, so the count and positions match what was sent.
            treatment.adviceList.push_back(std::move(record));
        }
    }
    ReadJsonIntField(object, QStringLiteral("checkTag"), treatment.checkTag);
    ReadJsonIntField(object, QStringLiteral("treatmentVersionMain"),
                     treatment.treatmentVersionMain);
    ReadJsonIntField(object, QStringLiteral("userType"), treatment.userType);
    ReadJsonIntField(object, QStringLiteral("createDate"), treatment.createDate);
    ReadJsonStringField(object, QStringLiteral("treatmentPath"), treatment.treatmentPath);
    ReadJsonIntField(object, QStringLiteral("treatmentVersion"), treatment.treatmentVersion);
    ReadJsonIntField(object, QStringLiteral("treatmentVersionMinor"),
                     treatment.treatmentVersionMinor);
    return treatment;
}

// The versions of a tree reply (see ParseTreatmentEntityListResult); false, with versions
// left empty, when its versions and plans number more than
// mVRestfulApi::kMaxListEntries.
bool ReadTree(const QByteArray& reply, std::vector<STTreatmentEntityListResults>& versions)
{
    QJsonObject object;
    // True means only that the list was not too long: a reply that cannot be parsed, a code other
    // than 200 and data that is no array all return true with nothing added. The caller has to
    // check the result code itself to tell these from a case without versions.
    if (!ParseObject(reply, object) || IntOrZero(object.value(QStringLiteral("resultCode"))) != 200)
        return true;
    const QJsonValue data = object.value(QStringLiteral("data"));
    if (!data.isArray())
        return true;
    const QJsonArray list = data.toArray();
    const QString entitiesKey = QStringLiteral("treatmentEntityList");
    // Tested before any record is built, so an oversized reply is turned down whole, not cut off
    // part way, and costs no memory for its entries.
    if (!FitsListBound(list, entitiesKey))
        return false;
    for (const QJsonValue& element : list)
    {
        const QJsonObject versionObject = ObjectOf(element);
        STTreatmentEntityListResults version;
        version.confirmTag = IntOrZero(versionObject.value(QStringLiteral("confirmTag")));
        version.treatmentVersionMain =
            IntOrZero(versionObject.value(QStringLiteral("treatmentVersionMain")));
        const QJsonValue entities = versionObject.value(entitiesKey);
        // A version whose plan list is missing or of another type is still added, with its tags
        // and an empty list.
        if (entities.isArray())
            for (const QJsonValue& entity : entities.toArray())
                version.treatmentEntityList.push_back(ReadTreatmentEntity(ObjectOf(entity)));
        versions.push_back(std::move(version));
    }
    return true;
}
} // namespace

// Posts the query, reads the envelope, checks the result code and then fills the record block by
// block. It returns a record on every path, so a caller has to look at the result code or the
// noted failure to know whether the blocks were read.
stCaseWebCheckData mVRestfulApi::QueryCaseWebCheckData(const QString& treatmentId,
                                                       const QString& caseId)
{
    stCaseWebCheckData record;
    // Set before the request is sent, so this value is what the caller gets on every early return
    // and when the reply has no "recipeEntity" block.
    record.recipeEntity.item0Child = 2;
    const QJsonObject request{{QStringLiteral("caseId"), caseId},
                              {QStringLiteral("treatmentId"), treatmentId}};
    QByteArray reply;
    if (!PostEndpoint(QStringLiteral("/Case/queryCaseWebCheckData"), request,
                      mVRequestEffect::Query, reply))
        return record;
    QJsonObject data;
    // The result is kept rather than acted on at once, because a false return may be a refusal
    // whose code and message were read. NoteResultCode judges that first; otherwise the refusal
    // would be reported as a bad reply and the server's reason lost.
    const bool read = ReadEnvelope(reply, record, data);
    // A refusal comes without its data block: its code is the cause.
    if (!NoteResultCode(record))
    {
        qDebug() << "data error";
        return record;
    }
    if (!read)
    {
        // Reached only with code 200 and no usable data block: the server agreed but sent nothing
        // to show, which NoteResultCode cannot see, so the cause is set here.
        m_lastFailure = {mVRestFailure::BadReply, 0};
        return record;
    }
    // Reused for each section in turn. The sections do not depend on one another: one that is
    // absent is skipped, and those after it are still read.
    QJsonObject block;
    if (Block(data, "caseInfo", block))
        ReadCaseInfo(block, record.caseInfo);
    if (Block(data, "caseImageEntity", block))
    {
        // The photos of this record come from "caseImageEntity"; in the raw case data the same
        // eleven keys sit in the "recipe" block.
        auto& images = record.caseImageEntity;
        ReadJsonIntField(block, QStringLiteral("caseImageId"), images.caseImageId);
        ReadJsonIntField(block, QStringLiteral("caseId"), images.caseId);
        ReadJsonIntField(block, QStringLiteral("caseCurrentStage"), images.caseCurrentStage);
        ReadPhotos(block, images);
    }
    if (Block(data, "recipeEntity", block))
    {
        auto& recipe = record.recipeEntity;
        ReadJsonIntField(block, QStringLiteral("item0"), recipe.item0);
        ReadJsonIntField(block, QStringLiteral("item0Child"), recipe.item0Child);
        ReadJsonIntField(block, QStringLiteral("recipeType"), recipe.recipeType);
    }
    if (Block(data, "treatmentEntity", block))
    {
        auto& treatment = record.treatmentEntity;
        ReadJsonStringField(block, QStringLiteral("treatmentPath"), treatment.treatmentPath);
        ReadJsonIntField(block, QStringLiteral("caseCurrentStage"), treatment.caseCurrentStage);
        ReadJsonIntField(block, QStringLiteral("caseId"), treatment.caseId);
        ReadJsonIntField(block, QStringLiteral("treatmentVersionMain"),
                         treatment.treatmentVersionMain);
    }
    if (Block(data, "dentalSegmentationEntity", block))
    {
        auto& segmentation = record.dentalSegmentationEntity;
        ReadJsonStringField(block, QStringLiteral("dentalPath"), segmentation.dentalPath);
        ReadJsonIntField(block, QStringLiteral("caseCurrentStage"), segmentation.caseCurrentStage);
    }
    if (Block(data, "diagnosisEntity", block))
        ReadDiagnosis(block, record.diagnosisEntity);
    if (Block(data, "dentalInitialEntity", block))
    {
        // Only the fields listed here are taken from the block; any other key the server sends in
        // it is ignored.
        auto& initial = record.dentalInitialEntity;
        ReadJsonStringField(block, QStringLiteral("modelUpper"), initial.modelUpper);
        ReadJsonStringField(block, QStringLiteral("modelLower"), initial.modelLower);
        ReadJsonIntField(block, QStringLiteral("caseCurrentStage"), initial.caseCurrentStage);
    }
    if (Block(data, "trackJawEntity", block))
        ParseTrackJaw(record.trackJawEntity, block);
    return record;
}

// Checks the result code first and then hands the same bytes to ParseCaseRawData, which parses
// them again. The second parse lets that method work from a reply alone, without a request.
stCaseRawData mVRestfulApi::LoadCaseRawData(QString caseId)
{
    const QJsonObject request{{QStringLiteral("caseId"), caseId}};
    QByteArray reply;
    if (!PostEndpoint(QStringLiteral("/Recipe/loadCaseRawData"), request, mVRequestEffect::Query,
                      reply))
        return {};
    STResBase envelope;
    ParseResult(reply, envelope);
    // Anything but 200 ends here with a default record, so the blocks are read only from a reply
    // the server marked as successful.
    if (envelope.resultCode != 200)
        return {};
    return ParseCaseRawData(reply);
}

// Uses nothing but the bytes given: it sends no request and leaves m_lastFailure alone. It does
// not test the result code either; a reply without a data block gives a record holding just the
// code and message, or a default one when the reply is not an object.
stCaseRawData mVRestfulApi::ParseCaseRawData(const QByteArray& reply)
{
    stCaseRawData record;
    QJsonObject data;
    if (!ReadEnvelope(reply, record, data))
        return record;
    QJsonObject block;
    if (Block(data, "caseInfo", block))
        ReadCaseInfo(block, record.caseInfo);
    if (Block(data, "recipe", block))
    {
        // Of the recipe's own values only this one is read, next to the photos; the web-check
        // query also reads "item0" and "recipeType" from its "recipeEntity" block.
        ReadJsonIntField(block, QStringLiteral("item0Child"), record.recipe.item0Child);
        ReadPhotos(block, record.recipe);
    }
    if (Block(data, "dentalForPrepare", block))
        ReadDentalForPrepare(block, record.dentalForPrepare);
    if (Block(data, "dentalForDesign", block))
        ReadDentalForDesign(block, record.dentalForDesign);
    if (Block(data, "diagnosisEntity", block))
        ReadDiagnosis(block, record.diagnosisEntity);
    if (Block(data, "trackJawEntity", block))
        ParseTrackJaw(record.trackJawEntity, block);
    return record;
}

// Fills the four addresses for both case records. The object is only read, although it is taken by
// a reference that is not const, so the caller must pass a named object and not a temporary.
void mVRestfulApi::ParseTrackJaw(stTrackJawEntity& entity, QJsonObject& object)
{
    ReadJsonStringField(object, QStringLiteral("modelUpperUrl"), entity.modelUpperUrl);
    ReadJsonStringField(object, QStringLiteral("modelLowerUrl"), entity.modelLowerUrl);
    ReadJsonStringField(object, QStringLiteral("jawUpperUrl"), entity.jawUpperUrl);
    ReadJsonStringField(object, QStringLiteral("jawLowerTrackUrl"), entity.jawLowerTrackUrl);
}

// An empty list has several meanings: the request failed, the server refused it, the list was too
// long or the case has no versions. The first three leave a cause in m_lastFailure.
std::vector<STTreatmentEntityListResults> mVRestfulApi::GetPlanListInfo(QString caseId)
{
    const QJsonObject request{{QStringLiteral("caseId"), caseId}};
    QByteArray reply;
    if (!PostEndpoint(QStringLiteral("/Case/queryCaseTreatmentTreeData"), request,
                      mVRequestEffect::Query, reply))
        return {};
    STResBase envelope;
    ParseResult(reply, envelope);
    // Has to come before ReadTree, which returns true with no versions for a refusal and so would
    // make it look like a case without plans.
    if (!NoteResultCode(envelope))
        return {};
    std::vector<STTreatmentEntityListResults> versions;
    // The one case in which ReadTree returns false. The versions are empty then, and the cause
    // noted here is what tells the caller why.
    if (!ReadTree(reply, versions))
        m_lastFailure = ListTooLong();
    return versions;
}

// Asks for the treatments of one main version at one stage of a case. Unlike the tree query, whose
// data is itself the array, this reply holds its list inside a data object, under
// "treatmentEntityList".
std::vector<stTreatment> mVRestfulApi::LoadHistoryPlanData(QString caseId, QString caseCurrentStage,
                                                           QString treatmentVersionMain)
{
    const QJsonObject request{{QStringLiteral("caseCurrentStage"), caseCurrentStage},
                              {QStringLiteral("caseId"), caseId},
                              {QStringLiteral("treatmentVersionMain"), treatmentVersionMain}};
    QByteArray reply;
    if (!PostEndpoint(QStringLiteral("/Case/queryCaseTreatmentListByVersion"), request,
                      mVRequestEffect::Query, reply))
        return {};
    STResBase envelope;
    ParseResult(reply, envelope);
    QJsonObject object;
    if (envelope.resultCode != 200 || !ParseObject(reply, object))
        return {};
    QJsonObject data;
    if (!Block(object, "data", data))
    {
        qDebug() << "parse error";
        return {};
    }
    const QJsonValue list = data.value(QStringLiteral("treatmentEntityList"));
    std::vector<stTreatment> treatments;
    // A data block without a list is taken as a version with no treatments, so no failure is
    // noted.
    if (!list.isArray())
        return treatments;
    const QJsonArray entries = list.toArray();
    // The bound is given the key "adviceList" so that the advice nested in the entries is weighed
    // along with them; a short list of treatments may still carry a great deal of advice. As in
    // ReadTree, this comes before any entry is read.
    if (!FitsListBound(entries, QStringLiteral("adviceList")))
    {
        m_lastFailure = ListTooLong();
        return treatments;
    }
    for (const QJsonValue& entry : entries)
        treatments.push_back(ReadHistoryTreatment(ObjectOf(entry)));
    return treatments;
}

// Parses a tree reply from its bytes alone. The result of ReadTree is dropped, so a list that was
// too long looks the same as an empty one; GetPlanListInfo calls ReadTree itself because it has to
// tell them apart.
std::vector<STTreatmentEntityListResults> ParseTreatmentEntityListResult(const QByteArray& reply)
{
    std::vector<STTreatmentEntityListResults> versions;
    ReadTree(reply, versions);
    return versions;
}
