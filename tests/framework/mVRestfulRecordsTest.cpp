// Reply records filled from fixtures written from the records' field lists
// (fixtures/make_rest_fixtures.py: the field at position p of a block with base b holds
// b + p, or the text "<key>-<b + p>"), and the reading rules' edge cases.
#include "RestTestSupport.h"
#include "framework/mVRestfulApi.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <gtest/gtest.h>
#include <ostream>

using namespace test_framework;

namespace
{
// Api() hands out the shared client. ListBoundTest sends a request through one call of it and
// reads LastFailure() through another, so both calls have to reach the same object.
mVRestfulApi& Api()
{
    return *mVRestfulApi::GetInstance();
}

// A file that can't be opened gives empty bytes and no message. A missing fixture therefore shows
// up as failed field checks in the tests that use it, not as an error here.
QByteArray Fixture(const char* name)
{
    // The macro must expand to a string literal, because it is joined to "/" by literal
    // concatenation inside QStringLiteral. A path built at run time would not compile here.
    QFile file(QStringLiteral(MOLVEX_TEST_FIXTURES "/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Pairs a number member with its position in the fixture block. {&stCaseInfo::doctorId, 8} checked
// with base 100 expects 108.
template <typename R> struct IntAt
{
    int32_t R::*field;
    int position;
};
// A text entry also carries the JSON key, since the expected value is built from it: key
// "patientName" at position 6 with base 100 expects "patientName-106".
template <typename R> struct TextAt
{
    QString R::*field;
    const char* key;
    int position;
};

// Every listed field holds its fixture value.
template <typename R, size_t N, size_t M>
void ExpectBlock(const R& record, int base, const IntAt<R> (&ints)[N], const TextAt<R> (&texts)[M])
{
    // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run reports all wrong
    // fields of a block. The source text in a failure is the same for each entry, so base and
    // position are streamed to tell which one failed.
    for (const auto& entry : ints)
        EXPECT_EQ(record.*entry.field, base + entry.position)
            << "base " << base << " position " << entry.position;
    for (const auto& entry : texts)
        EXPECT_EQ(record.*entry.field,
                  QStringLiteral("%1-%2").arg(entry.key).arg(base + entry.position))
            << entry.key;
}

// The gaps at 6, 7 and 10 are the text fields of kCaseInfoTexts; the two tables together cover
// positions 1 to 23. Both the web check and the raw data tests use them with base 100, so a
// changed position affects both.
const IntAt<stCaseInfo> kCaseInfoInts[] = {{&stCaseInfo::caseId, 1},
                                           {&stCaseInfo::statusId, 2},
                                           {&stCaseInfo::caseNum, 3},
                                           {&stCaseInfo::packageType, 4},
                                           {&stCaseInfo::patientId, 5},
                                           {&stCaseInfo::doctorId, 8},
                                           {&stCaseInfo::clinicId, 9},
                                           {&stCaseInfo::treatmentId, 11},
                                           {&stCaseInfo::archiveTag, 12},
                                           {&stCaseInfo::archiveDate, 13},
                                           {&stCaseInfo::recipeType, 14},
                                           {&stCaseInfo::treatmentIdOrder, 15},
                                           {&stCaseInfo::factoryId, 16},
                                           {&stCaseInfo::caseCurrentStage, 17},
                                           {&stCaseInfo::caseMaxStage, 18},
                                           {&stCaseInfo::caseIdLatest, 19},
                                           {&stCaseInfo::statusStageMin, 20},
                                           {&stCaseInfo::statusStageMax, 21},
                                           {&stCaseInfo::treatmentTechnician, 22},
                                           {&stCaseInfo::treatmentVersionMainCount, 23}};
const TextAt<stCaseInfo> kCaseInfoTexts[] = {{&stCaseInfo::patientName, "patientName", 6},
                                             {&stCaseInfo::clinicName, "clinicName", 7},
                                             {&stCaseInfo::doctorName, "doctorName", 10}};

// Works for any record with QString members photo1 to photo11 that sit at consecutive positions.
// Base 300 with first position 4 expects "photo1-304" up to "photo11-314".
template <typename R> void ExpectPhotos(const R& record, int base, int firstPosition)
{
    // The members are separate fields with no index, so this table supplies one. Its order gives
    // the photo number in the expected text, and its length has to match the loop bound of 11.
    const QString R::*photos[] = {&R::photo1, &R::photo2,  &R::photo3, &R::photo4,
                                  &R::photo5, &R::photo6,  &R::photo7, &R::photo8,
                                  &R::photo9, &R::photo10, &R::photo11};
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(record.*photos[i],
                  QStringLiteral("photo%1-%2").arg(i + 1).arg(base + firstPosition + i));
}

const TextAt<stTrackJawEntity> kTrackJaw[] = {
    {&stTrackJawEntity::modelUpperUrl, "modelUpperUrl", 1},
    {&stTrackJawEntity::modelLowerUrl, "modelLowerUrl", 2},
    {&stTrackJawEntity::jawUpperUrl, "jawUpperUrl", 3},
    {&stTrackJawEntity::jawLowerTrackUrl, "jawLowerTrackUrl", 4}};
// The base 800 is fixed here because the web check and raw data fixtures give this block the same
// numbers; modelUpperUrl expects "modelUpperUrl-801" in both.
void ExpectTrackJaw(const stTrackJawEntity& entity)
{
    for (const auto& entry : kTrackJaw)
        EXPECT_EQ(entity.*entry.field,
                  QStringLiteral("%1-%2").arg(entry.key).arg(800 + entry.position));
}

class RecordsTest : public StandInSuite
{
};

TEST_F(RecordsTest, WebCheckRecordReadsItsFieldsOfEveryBlock)
{
    // The reply has to be set before the query runs, because the query asks for this path at once
    // and its record is built from what comes back.
    Server().Canned("/Case/queryCaseWebCheckData", Fixture("webcheck_full.json"));
    const stCaseWebCheckData r = Api().QueryCaseWebCheckData("1", "2");
    EXPECT_EQ(r.resultCode, 200);
    EXPECT_EQ(r.message, "web check");
    EXPECT_TRUE(r.data.empty());
    ExpectBlock(r.caseInfo, 100, kCaseInfoInts, kCaseInfoTexts);
    // recipeEntity: item0, item0Child and recipeType only.
    EXPECT_EQ(r.recipeEntity.item0, 201);
    EXPECT_EQ(r.recipeEntity.item0Child, 202);
    EXPECT_EQ(r.recipeEntity.recipeType, 214);
    // The web check takes its photos from caseImageEntity, checked below, and leaves those of the
    // recipe block unread.
    EXPECT_TRUE(r.recipeEntity.photo1.isEmpty());
    EXPECT_EQ(r.caseImageEntity.caseImageId, 301);
    EXPECT_EQ(r.caseImageEntity.caseId, 302);
    EXPECT_EQ(r.caseImageEntity.caseCurrentStage, 303);
    // The photos follow the three numbers at positions 1 to 3, hence first position 4.
    ExpectPhotos(r.caseImageEntity, 300, 4);
    // treatmentEntity: treatmentPath, caseCurrentStage, caseId, treatmentVersionMain only.
    const stTreatment& t = r.treatmentEntity;
    EXPECT_EQ(t.treatmentPath, "treatmentPath-406");
    EXPECT_EQ(t.caseId, 402);
    EXPECT_EQ(t.caseCurrentStage, 408);
    EXPECT_EQ(t.treatmentVersionMain, 409);
    // One sum checks that five fields stay unread. Fixture numbers are positive, so they can't
    // cancel out: a single field read by mistake makes the sum nonzero.
    EXPECT_EQ(t.createDate + t.userType + t.treatmentVersion + t.treatmentVersionMinor + t.checkTag,
              0);
    EXPECT_EQ(r.dentalSegmentationEntity.dentalPath, "dentalPath-501");
    EXPECT_EQ(r.dentalSegmentationEntity.caseCurrentStage, 502);
    EXPECT_EQ(r.diagnosisEntity.diagnosisFile, "diagnosisFile-601");
    EXPECT_EQ(r.diagnosisEntity.caseCurrentStage, 602);
    EXPECT_EQ(r.dentalInitialEntity.modelLower, "modelLower-701");
    EXPECT_EQ(r.dentalInitialEntity.modelUpper, "modelUpper-702");
    EXPECT_EQ(r.dentalInitialEntity.caseCurrentStage, 703);
    ExpectTrackJaw(r.trackJawEntity);
}

TEST_F(RecordsTest, RawDataRecordReadsItsFieldsOfEveryBlock)
{
    const QByteArray body = Fixture("rawdata_full.json");
    Server().Canned("/Recipe/loadCaseRawData", body);
    // The same bytes go straight through the parser and through the request, and both records must
    // pass the same checks. The two are built when the loop starts, so the canned reply must
    // already be in place.
    for (const stCaseRawData& r : {Api().ParseCaseRawData(body), Api().LoadCaseRawData("1")})
    {
        EXPECT_EQ(r.resultCode, 200);
        EXPECT_EQ(r.message, "raw data");
        ExpectBlock(r.caseInfo, 100, kCaseInfoInts, kCaseInfoTexts);
        EXPECT_EQ(r.recipe.item0, 0) << "the raw data reads item0Child and the photos";
        EXPECT_EQ(r.recipe.item0Child, 202);
        // recipeType stays 0 here, while the web check reads it from its own recipe block as 214.
        // The two calls fill the same kind of block from different sets of fields.
        EXPECT_EQ(r.recipe.recipeType, 0);
        // The photos start at position 3 in the recipe block, one earlier than in caseImageEntity,
        // so photo1 is "photo1-203" and photo11 is "photo11-213".
        ExpectPhotos(r.recipe, 200, 3);
        using P = stDentalForPrepare;
        // Positions 9 to 12 are left out because they are the texts in prepareTexts; together the
        // two tables cover 1 to 17 of the block with base 900.
        const IntAt<P> prepareInts[] = {
            {&P::createDate, 1},       {&P::updateDate, 2}, {&P::deleteTag, 3},
            {&P::identalId, 4},        {&P::caseId, 5},     {&P::patientId, 6},
            {&P::dentalSource, 7},     {&P::dentalType, 8}, {&P::modelExpressReceipt, 13},
            {&P::repairTag, 14},       {&P::userType, 15},  {&P::userId, 16},
            {&P::caseCurrentStage, 17}};
        const TextAt<P> prepareTexts[] = {{&P::modelUpper, "modelUpper", 9},
                                          {&P::modelLower, "modelLower", 10},
                                          {&P::modelOcclusion, "modelOcclusion", 11},
                                          {&P::modelExpressLabel, "modelExpressLabel", 12}};
        ExpectBlock(r.dentalForPrepare, 900, prepareInts, prepareTexts);
        using D = stDentalForDesign;
        // Here the texts sit at 8 and at 13 to 16, which leaves the other positions up to 17 to
        // the numbers. With base 1000, technicianId at 9 expects 1009.
        const IntAt<D> designInts[] = {
            {&D::createDate, 1},    {&D::updateDate, 2},   {&D::deleteTag, 3},
            {&D::sdentalId, 4},     {&D::caseId, 5},       {&D::patientId, 6},
            {&D::dentalVersion, 7}, {&D::technicianId, 9}, {&D::identalId, 10},
            {&D::urgentTag, 11},    {&D::urgentDate, 12},  {&D::caseCurrentStage, 17}};
        const TextAt<D> designTexts[] = {{&D::dentalPath, "dentalPath", 8},
                                         {&D::modelPath, "modelPath", 13},
                                         {&D::modelPathNew, "modelPathNew", 14},
                                         {&D::featurePointPath, "featurePointPath", 15},
                                         {&D::ledInterfacePath, "ledInterfacePath", 16}};
        ExpectBlock(r.dentalForDesign, 1000, designInts, designTexts);
        EXPECT_EQ(r.diagnosisEntity.diagnosisFile, "diagnosisFile-601");
        EXPECT_EQ(r.diagnosisEntity.caseCurrentStage, 602);
        ExpectTrackJaw(r.trackJawEntity);
    }
}

TEST_F(RecordsTest, TreatmentTreeReadsVersionsAndEntities)
{
    const QByteArray body = Fixture("tree_full.json");
    Server().Canned("/Case/queryCaseTreatmentTreeData", body);
    // The free parser and the client call must give the same tree for the same bytes, so one loop
    // body checks both results.
    for (const auto& versions : {ParseTreatmentEntityListResult(body), Api().GetPlanListInfo("1")})
    {
        // ASSERT ends the test when the count is wrong. Going on would index past the end of the
        // vector in the lines below.
        ASSERT_EQ(versions.size(), 2u);
        EXPECT_EQ(versions[0].confirmTag, 1201);
        EXPECT_EQ(versions[0].treatmentVersionMain, 1202);
        EXPECT_EQ(versions[1].confirmTag, 2201);
        EXPECT_TRUE(versions[1].treatmentEntityList.empty()) << "a version without a list";
        ASSERT_EQ(versions[0].treatmentEntityList.size(), 2u);
        for (int i = 0; i < 2; ++i)
        {
            const STTreatmentEntity& e = versions[0].treatmentEntityList[i];
            // The second element of a fixture list has a base 1000 above the first, so mixing up
            // the two entities shows as a difference of 1000 in each field.
            const int base = i == 0 ? 1100 : 2100;
            using E = STTreatmentEntity;
            // These members are numbers in the reply but are kept as decimal text in the entity,
            // so caseId of the first entity is the QString "1102". They carry no key in their
            // text, unlike the fields of the texts table.
            const std::pair<QString E::*, int> numbers[] = {{&E::caseCurrentStage, 1},
                                                            {&E::caseId, 2},
                                                            {&E::checkTag, 3},
                                                            {&E::confirmTag, 4},
                                                            {&E::patientId, 9},
                                                            {&E::presenterCheckTag, 10},
                                                            {&E::treatmentId, 14},
                                                            {&E::treatmentSource, 17},
                                                            {&E::treatmentStage, 18},
                                                            {&E::treatmentStep, 19},
                                                            {&E::treatmentVersion, 20},
                                                            {&E::treatmentVersionMain, 21},
                                                            {&E::treatmentVersionMinor, 22},
                                                            {&E::userId, 24},
                                                            {&E::userType, 25}};
            // The position is streamed because the failure text would otherwise show the same
            // expression for all fifteen fields.
            for (const auto& [field, position] : numbers)
                EXPECT_EQ(e.*field, QString::number(base + position)) << position;
            const TextAt<E> texts[] = {{&E::createDate, "createDate", 5},
                                       {&E::iprFile, "iprFile", 6},
                                       {&E::modifyPath, "modifyPath", 7},
                                       {&E::path, "path", 8},
                                       {&E::productIns, "productIns", 11},
                                       {&E::remark, "remark", 12},
                                       {&E::thirdModelPath, "thirdModelPath", 13},
                                       {&E::treatmentName, "treatmentName", 15},
                                       {&E::treatmentPath, "treatmentPath", 16},
                                       {&E::updateDate, "updateDate", 23}};
            for (const auto& entry : texts)
                EXPECT_EQ(e.*entry.field,
                          QStringLiteral("%1-%2").arg(entry.key).arg(base + entry.position));
        }
    }
}

// History fills the same stTreatment type as the web check, but from another set of fields:
// createDate, userType, the minor version and checkTag are read here, while caseId and
// caseCurrentStage are not.
TEST_F(RecordsTest, HistoryReadsTreatmentsWithTheirAdvice)
{
    Server().Canned("/Case/queryCaseTreatmentListByVersion", Fixture("history_full.json"));
    const std::vector<stTreatment> list = Api().LoadHistoryPlanData("1", "1", "1");
    ASSERT_EQ(list.size(), 2u);
    const stTreatment& t = list[0];
    EXPECT_EQ(t.createDate, 401);
    EXPECT_EQ(t.caseId, 0) << "history does not read caseId";
    EXPECT_EQ(t.userType, 403);
    EXPECT_EQ(t.treatmentVersion, 404);
    EXPECT_EQ(t.treatmentVersionMinor, 405);
    EXPECT_EQ(t.treatmentPath, "treatmentPath-406");
    EXPECT_EQ(t.checkTag, 407);
    EXPECT_EQ(t.caseCurrentStage, 0) << "history does not read caseCurrentStage";
    EXPECT_EQ(t.treatmentVersionMain, 409);
    // The advice entries are indexed below, so a wrong count has to stop the test here.
    ASSERT_EQ(t.adviceList.size(), 2u);
    for (int i = 0; i < 2; ++i)
    {
        // As in the tree, the second entry lies 1000 above the first: content is "content-1301"
        // and then "content-2301".
        const int base = i == 0 ? 1300 : 2300;
        EXPECT_EQ(t.adviceList[i].content, QStringLiteral("content-%1").arg(base + 1));
        EXPECT_EQ(t.adviceList[i].checkTag, base + 2);
        EXPECT_EQ(t.adviceList[i].createDate, base + 3);
        EXPECT_EQ(t.adviceList[i].userType, base + 4);
    }
    EXPECT_TRUE(list[1].adviceList.empty()) << "an advice list that is an object";
    // The malformed advice list costs the treatment nothing but its advice. Its own fields are
    // still read, here position 4 with base 2400.
    EXPECT_EQ(list[1].treatmentVersion, 2404);
}

// A JSON array of entries entries in all: with a nested key, elements holding up to ten empty
// entries each under it (each element and each nested entry counts one); without, empty
// elements. Three bytes an entry, as a hostile server would send them.
QByteArray EmptyEntries(int entries, const char* nestedKey)
{
    QByteArray list = "[";
    // With a nested key a full round uses 11 entries, one element and ten below it. For 1000
    // entries, 90 rounds use 990 and the last makes an element with 9 nested ones: 91 elements and
    // 909 nested entries, 1000 in all.
    for (int left = entries; left > 0;)
    {
        // A size above 1 means that an element already follows the opening bracket, so a comma is
        // due.
        if (list.size() > 1)
            list += ',';
        if (nestedKey == nullptr)
        {
            list += "{}";
            --left;
            continue;
        }
        // The element itself takes one entry, so at most left - 1 can go below it. With one entry
        // left, nested is 0 and the inner list is empty, which keeps left from dropping below zero
        // and the total exact.
        const int nested = std::min(10, left - 1);
        QByteArray element = QByteArray("{\"") + nestedKey + "\":[";
        for (int i = 0; i < nested; ++i)
            element += i == 0 ? "{}" : ",{}";
        list += element + "]}";
        left -= 1 + nested;
    }
    return list + "]";
}

// Counts versions and their entities together, the same way EmptyEntries() counts what it writes,
// so the result can be compared directly with the number asked for.
size_t TreeEntries(const std::vector<STTreatmentEntityListResults>& versions)
{
    size_t entries = versions.size();
    for (const STTreatmentEntityListResults& version : versions)
        entries += version.treatmentEntityList.size();
    return entries;
}

struct ListBoundCase
{
    // The name becomes the last part of the test name, so it must be unique in the table and hold
    // only characters that GoogleTest accepts there.
    const char* name;
    const char* path;
    // Plain function pointers are enough because the lambdas of the table capture nothing. A
    // lambda with a capture would not convert to these members.
    QByteArray (*body)(int entries);
    // The entries the client's call gives, and those of the reply parser (null: none).
    size_t (*call)();
    size_t (*parse)(const QByteArray& reply);
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of ListBoundCase.
// Without it a failure would print the struct as raw bytes.
void PrintTo(const ListBoundCase& c, std::ostream* os)
{
    *os << c.name;
}

// The tree and the history have lists within lists and test that the bound counts both levels.
// Orders and common items are flat, so they pass no nested key and each entry is an element of the
// one list.
const ListBoundCase kListBoundCases[] = {
    {"PlanTree", "/Case/queryCaseTreatmentTreeData",
     [](int entries) {
         return R"({"resultCode":200,"data":)" + EmptyEntries(entries, "treatmentEntityList") + "}";
     },
     [] { return TreeEntries(Api().GetPlanListInfo("1")); },
     [](const QByteArray& reply) { return TreeEntries(ParseTreatmentEntityListResult(reply)); }},
    {"History", "/Case/queryCaseTreatmentListByVersion",
     [](int entries)
     {
         // The history list lies one object deeper than the others, under
         // data.treatmentEntityList, whereas the other replies have the list as data itself.
         return R"({"resultCode":200,"data":{"treatmentEntityList":)" +
                EmptyEntries(entries, "adviceList") + "}}";
     },
     []
     {
         // Treatments and their advice entries count against one bound, so both are added up here.
         // TreeEntries() does not fit, as it takes the version type of the tree.
         const std::vector<stTreatment> treatments = Api().LoadHistoryPlanData("1", "1", "1");
         size_t entries = treatments.size();
         for (const stTreatment& treatment : treatments)
             entries += treatment.adviceList.size();
         return entries;
     },
     nullptr},
    {"Orders", "/Order/getOrderListByCaseId",
     [](int entries)
     { return R"({"resultCode":200,"data":)" + EmptyEntries(entries, nullptr) + "}"; },
     [] { return Api().GetOrderListInfo("1").orders.size(); },
     [](const QByteArray& reply) { return ParseOrderListResult(reply).orders.size(); }},
    {"CommonItems", "/CommonItem/queryCommonItem",
     [](int entries)
     { return R"({"resultCode":200,"data":)" + EmptyEntries(entries, nullptr) + "}"; },
     [] { return Api().GetCommonItem("bracketSeries").size(); },
     [](const QByteArray& reply) { return ParseCommonItem(reply).size(); }},
};

// StandInSuite already brings the GoogleTest fixture base, so only the parameter interface is
// added. TestWithParam would bring in that base a second time.
class ListBoundTest : public StandInSuite, public ::testing::WithParamInterface<ListBoundCase>
{
};

// A list of the bound's length, counted over both levels, is read whole; one entry more and the
// reply is refused whole, with a cause the warning words, before its records are built.
TEST_P(ListBoundTest, ListsBeyondTheBoundAreRefusedWhole)
{
    constexpr int bound = mVRestfulApi::kMaxListEntries;
    const ListBoundCase& c = GetParam();
    const QByteArray longest = c.body(bound);
    Server().Canned(c.path, longest);
    EXPECT_EQ(c.call(), size_t(bound));
    // Exactly at the bound is still a success. Checking this first also shows that the TooLong
    // found below comes from the second request.
    EXPECT_EQ(Api().LastFailure().kind, mVRestFailure::None);

    const QByteArray tooLong = c.body(bound + 1);
    Server().Canned(c.path, tooLong);
    // Nothing is kept from a list that is too long. A result cut off at the bound would give 1000
    // here, not 0.
    EXPECT_EQ(c.call(), 0u);
    EXPECT_EQ(Api().LastFailure().kind, mVRestFailure::TooLong);
    // The texts here and in the log check below spell out 1000, while the list lengths follow
    // kMaxListEntries, so a change of the constant has to be carried into both by hand.
    EXPECT_EQ(mVRestfulApi::FailureCause(Api().LastFailure()).toStdString(),
              "服务器发来的列表过长（超过 1000 项）");
    EXPECT_TRUE(DebugOutputGuard::Take().contains("list refused: more than 1000 entries"));
    // The history case has no parser of its own to call, so its entry is null and this part is
    // skipped for it.
    if (c.parse)
    {
        EXPECT_EQ(c.parse(longest), size_t(bound));
        EXPECT_EQ(c.parse(tooLong), 0u);
    }
}

// The name function makes each case show up under its own name, such as
// Lists/ListBoundTest.ListsBeyondTheBoundAreRefusedWhole/PlanTree, instead of a bare index.
INSTANTIATE_TEST_SUITE_P(Lists, ListBoundTest, ::testing::ValuesIn(kListBoundCases),
                         [](const ::testing::TestParamInfo<ListBoundCase>& info)
                         { return std::string(info.param.name); });

TEST_F(RecordsTest, RevisitRecordFillsItsSixMaps)
{
    Server().Canned("/RevisitRecord/queryCaseRevisitRecordData", Fixture("revisit_full.json"));
    // All six output maps have the same type, so the compiler does not notice two swapped
    // arguments. The order is revisit, segmentation, treatment, diagnosis, images, patient, and
    // the checks below would show a mix-up.
    QMap<QString, QString> revisit, segmentation, treatment, diagnosis, images, patient;
    ASSERT_TRUE(Api().QueryRevisitRecordData("9", revisit, segmentation, treatment, diagnosis,
                                             images, patient));
    // The block has positions 1 to 18 and each gives one entry, so the size check catches a
    // missing or an extra key that the samples below don't name.
    EXPECT_EQ(revisit.size(), 18);
    // Numbers become plain decimal text in the maps, while text fields keep the form with the key,
    // as revisitPeriod shows.
    EXPECT_EQ(revisit.value("revisitStage"), "1501");
    EXPECT_EQ(revisit.value("treatmentId"), "1502");
    EXPECT_EQ(revisit.value("revisitPeriod"), "revisitPeriod-1503");
    EXPECT_EQ(revisit.value("photo11"), "photo11-1514");
    EXPECT_EQ(revisit.value("modelSegmentationUrl"), "modelSegmentationUrl-1517");
    EXPECT_EQ(revisit.value("createDate"), "1518");
    // Comparing the whole map also rejects unexpected keys. The extra parentheses are needed
    // because the commas inside the braces would otherwise split the macro's arguments.
    EXPECT_EQ(treatment, (QMap<QString, QString>{{"treatmentId", "1601"},
                                                 {"caseId", "1602"},
                                                 {"patientId", "1603"},
                                                 {"treatmentPath", "treatmentPath-1604"}}));
    EXPECT_EQ(segmentation, (QMap<QString, QString>{{"dentalPath", "dentalPath-1701"}}));
    EXPECT_EQ(images.size(), 11);
    EXPECT_EQ(images.value("photo1"), "photo1-1801");
    EXPECT_EQ(patient, (QMap<QString, QString>{{"address", "address-1901"},
                                               {"patientName", "patientName-1902"},
                                               {"patientId", "1903"},
                                               {"doctorName", "doctorName-1904"}}));
    EXPECT_EQ(diagnosis, (QMap<QString, QString>{{"diagnosisFile", "diagnosisFile-2001"}}));
}

TEST_F(RecordsTest, RetainerRecipeKeepsRetainer9BeforeRetainer7)
{
    Server().Canned("/Recipe/loadCaseRawData", Fixture("rawdata_full.json"));
    const stRetainerRecipe r = Api().QueryRetainerRecipeData("1");
    // The array follows the positions in the block, not the numbers in the names: retainer9
    // expects 1407, retainer7 1408 and retainer8 1409. Sorting the entries by name would break the
    // check.
    const int32_t ints[] = {r.item1,     r.retainer2, r.retainer3, r.retainer4, r.retainer5,
                            r.retainer6, r.retainer9, r.retainer7, r.retainer8};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(ints[i], 1401 + i);
    EXPECT_EQ(r.retainer8Tooth, "retainer8Tooth-1410");
    EXPECT_EQ(r.item12, "item12-1411");
}

// --- reading rules and edge cases --------------------------------------------------------

struct EnvelopeCase
{
    const char* name;
    QByteArray body;
    // -1 stands for a body that is not a JSON object; 0 is what an object gives when its code is
    // present but is not an integer.
    int32_t resultCode;
    const char* message;
    // The text expected in data, which is filled from a JSON string only. An object under data
    // leaves it empty.
    const char* data;
    // Whether "parse error" must appear in the debug output. Both outcomes are checked, so a
    // message logged for a readable body fails the test too.
    bool parseError;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const EnvelopeCase& c, std::ostream* os)
{
    *os << c.name;
}

class ParseResultTest : public ::testing::TestWithParam<EnvelopeCase>
{
};

TEST_P(ParseResultTest, DecodesTheEnvelope)
{
    // Drops output left from before, so that the text taken at the end belongs to this body alone.
    DebugOutputGuard::Take();
    STResBase result;
    ParseResult(GetParam().body, result);
    EXPECT_EQ(result.resultCode, GetParam().resultCode);
    EXPECT_EQ(result.message, GetParam().message);
    EXPECT_EQ(result.data, GetParam().data);
    EXPECT_EQ(DebugOutputGuard::Take().contains("parse error"), GetParam().parseError);
}

// A code of the wrong kind does not make the body unreadable: "200" as a string and 200.5 both
// give 0 without a parse error, and the message beside the string code is still read. [1,2] is
// valid JSON but no object, so it is treated like the HTML body. The accented message must arrive
// as the UTF-8 bytes c3 a9.
INSTANTIATE_TEST_SUITE_P(
    Bodies, ParseResultTest,
    ::testing::Values(
        EnvelopeCase{"OnlyCode", R"({"resultCode":200})", 200, "", "", false},
        EnvelopeCase{"CodeAsString", R"({"resultCode":"200","message":"m"})", 0, "m", "", false},
        EnvelopeCase{"ArrayBody", "[1,2]", -1, "", "", true},
        EnvelopeCase{"NotJson", "<html>", -1, "", "", true},
        EnvelopeCase{"DataObject", R"({"resultCode":200,"data":{"a":1}})", 200, "", "", false},
        EnvelopeCase{"DataString", u8R"({"resultCode":201,"message":"né","data":"x"})", 201,
                     "n\xc3\xa9", "x", false},
        EnvelopeCase{"FractionalCode", R"({"resultCode":200.5})", 0, "", "", false}),
    [](const ::testing::TestParamInfo<EnvelopeCase>& info)
    { return std::string(info.param.name); });

class EdgeCaseTest : public StandInSuite
{
};

// A reply without the recipe block still gives a usable record: caseInfo is read, and item0Child
// holds 2 instead of the 0 that unread numbers have elsewhere.
TEST_F(EdgeCaseTest, WebCheckWithoutRecipeKeepsItem0ChildAtTwo)
{
    Server().Canned("/Case/queryCaseWebCheckData",
                    R"({"resultCode":200,"data":{"caseInfo":{"caseId":5}}})");
    const stCaseWebCheckData r = Api().QueryCaseWebCheckData("1", "2");
    EXPECT_EQ(r.caseInfo.caseId, 5);
    EXPECT_EQ(r.recipeEntity.item0Child, 2);
}

TEST_F(EdgeCaseTest, IntegerRuleLeavesNonIntegersAndZeroesOutOfRange)
{
    // The values are pasted into the reply as raw JSON, so the quotes in the first one make it a
    // string and not a number. A string, a fraction and a number beyond 32 bits each give 0, while
    // a negative number and the largest int32_t pass unchanged.
    const struct
    {
        const char* value;
        int32_t expected;
    } cases[] = {
        {R"("12")", 0}, {"12.5", 0}, {"4294967296", 0}, {"-7", -7}, {"2147483647", 2147483647}};
    for (const auto& c : cases)
    {
        // Each round sets a new reply for the same path and relies on it taking the place of the
        // one before.
        Server().Canned(
            "/Case/queryCaseWebCheckData",
            QByteArray(R"({"resultCode":200,"data":{"caseInfo":{"caseId":1,"patientId":)") +
                c.value + "}}}");
        EXPECT_EQ(Api().QueryCaseWebCheckData("1", "2").caseInfo.patientId, c.expected) << c.value;
    }
}

TEST_F(EdgeCaseTest, WebCheckWithAnotherCodeKeepsCodeAndMessage)
{
    Server().Canned(
        "/Case/queryCaseWebCheckData",
        R"({"resultCode":401,"message":"login again","data":{"caseInfo":{"caseId":5}}})");
    const stCaseWebCheckData r = Api().QueryCaseWebCheckData("1", "2");
    EXPECT_EQ(r.resultCode, 401);
    EXPECT_EQ(r.message, "login again");
    // The reply does hold caseId 5, so the 0 shows that the blocks are skipped when the code is
    // not 200. The code and message survive, so the caller can still tell the user why.
    EXPECT_EQ(r.caseInfo.caseId, 0);
    EXPECT_TRUE(DebugOutputGuard::Take().contains("data error"));
}

TEST_F(EdgeCaseTest, WebCheckWithoutDataKeepsCode)
{
    // An array is no usable data block even with code 200. This is logged as "parse error",
    // whereas a code other than 200 is logged as "data error".
    Server().Canned("/Case/queryCaseWebCheckData", R"({"resultCode":200,"message":"m","data":[]})");
    const stCaseWebCheckData r = Api().QueryCaseWebCheckData("1", "2");
    EXPECT_EQ(r.resultCode, 200);
    EXPECT_EQ(r.message, "m");
    EXPECT_TRUE(DebugOutputGuard::Take().contains("parse error"));
}

TEST_F(EdgeCaseTest, RawDataWithAnotherCodeGivesDefaults)
{
    Server().Canned(
        "/Recipe/loadCaseRawData",
        R"({"resultCode":401,"message":"login again","data":{"caseInfo":{"caseId":5}}})");
    const stCaseRawData r = Api().LoadCaseRawData("1");
    // Unlike the web check, this call drops the server's code and message and returns a default
    // record, so a caller sees -1 and not 401.
    EXPECT_EQ(r.resultCode, -1);
    EXPECT_TRUE(r.message.empty());
    EXPECT_EQ(r.caseInfo.caseId, 0);
    // The parser itself does not test the code.
    const stCaseRawData parsed =
        Api().ParseCaseRawData(R"({"resultCode":401,"data":{"caseInfo":{"caseId":5}}})");
    EXPECT_EQ(parsed.resultCode, 401);
    EXPECT_EQ(parsed.caseInfo.caseId, 5);
}

TEST_F(EdgeCaseTest, TreeEntityDefaultsAndNonArrayData)
{
    // The id "7" is a string where a number is expected, so it falls back to the text "0". The
    // bare 3 in the outer list is no object, yet it still counts as a version with default values,
    // which keeps the positions of the list intact.
    const auto versions = ParseTreatmentEntityListResult(
        R"({"resultCode":200,"data":[{"treatmentEntityList":[{"treatmentId":"7"}]}, 3]})");
    ASSERT_EQ(versions.size(), 2u);
    ASSERT_EQ(versions[0].treatmentEntityList.size(), 1u);
    EXPECT_EQ(versions[0].treatmentEntityList[0].treatmentId, "0");
    EXPECT_EQ(versions[0].treatmentEntityList[0].treatmentName, "");
    EXPECT_EQ(versions[1].confirmTag, 0);
    // Data that is not an array and a code other than 200 both give an empty list, so the result
    // alone does not tell them apart from a case without plans.
    EXPECT_TRUE(ParseTreatmentEntityListResult(R"({"resultCode":200,"data":{}})").empty());
    EXPECT_TRUE(ParseTreatmentEntityListResult(R"({"resultCode":201,"data":[{}]})").empty());
}

TEST_F(EdgeCaseTest, TrackJawAddressAsNumberStaysEmpty)
{
    stTrackJawEntity entity;
    // The faulty address stands between correct ones, which shows that it is emptied by itself and
    // does not stop the reading of those after it.
    QJsonObject object{{"modelUpperUrl", "u"},
                       {"modelLowerUrl", 5},
                       {"jawUpperUrl", "j"},
                       {"jawLowerTrackUrl", "t"}};
    Api().ParseTrackJaw(entity, object);
    EXPECT_EQ(entity.modelUpperUrl, "u");
    EXPECT_EQ(entity.modelLowerUrl, "");
    EXPECT_EQ(entity.jawUpperUrl, "j");
    EXPECT_EQ(entity.jawLowerTrackUrl, "t");
}

TEST_F(EdgeCaseTest, StyleBSuccessMustBeTheBooleanTrue)
{
    // The data block is complete, so the failure can only come from success being the string
    // "true" instead of the boolean.
    Server().Canned("/Case/queryCaseTreatmentById",
                    R"({"success":"true","data":{"treatmentPath":"x"}})");
    QString url;
    EXPECT_FALSE(Api().QueryPlanFileUrl("1", url));
    EXPECT_TRUE(url.isEmpty());
}

TEST_F(EdgeCaseTest, FileLookupsWithMissingOrWrongMembers)
{
    // A preset value makes it visible whether a failed lookup leaves the output alone or clears
    // it. With data of the wrong kind it is left alone.
    QString url = QStringLiteral("kept");
    Server().Canned("/Case/queryCaseDiagnosisList", R"({"success":true,"data":[]})");
    EXPECT_FALSE(Api().QueryMeasureFileUrl("1", url));
    EXPECT_EQ(url, "kept");

    // Found with an empty address would be a failure reported as success.
    Server().Canned("/Case/queryCasePrepareModelLatest", R"({"success":true,"data":{"x":1}})");
    EXPECT_FALSE(Api().QueryModelFileUrl("1", url, "1"));
    EXPECT_TRUE(url.isEmpty());

    // The lookup before emptied url, so it is set again; otherwise the check below could not show
    // that this lookup clears it as well.
    url = QStringLiteral("kept");
    Server().Canned("/Case/queryCaseTreatmentById",
                    R"({"success":true,"data":{"treatmentPath":5}})");
    EXPECT_FALSE(Api().QueryPlanFileUrl("1", url));
    EXPECT_TRUE(url.isEmpty());

    QString upper, lower = QStringLiteral("old");
    Server().Canned("/Case/queryCaseDentalPrimevalMedicineLatest",
                    R"({"success":true,"data":{"modelUpper":"u"}})");
    // One missing address of the pair makes the whole lookup fail, yet both outputs are written:
    // upper gets its value and the old lower is cleared. Callers have to go by the return value,
    // not by whether upper is filled.
    EXPECT_FALSE(Api().QueryPreStlUrl("1", upper, lower, "1"));
    EXPECT_EQ(upper, "u");
    EXPECT_EQ(lower, "");
}

TEST_F(EdgeCaseTest, RawDataLookupsReadTheirBlocks)
{
    // The entry set beforehand shows that the lookup adds to the map and does not clear it. photo1
    // arrives under mV::Profile, and photos absent from the reply add no entries.
    QMap<mV::CaseImageType, QString> urls{{mV::Left, "kept"}};
    // One reply serves three lookups: the photos and the retainer fields come from recipe, the
    // scans from dentalForPrepare, which here has no address at all.
    Server().Canned(
        "/Recipe/loadCaseRawData",
        R"({"success":true,"data":{"recipe":{"photo1":"p1","retainer2":4},"dentalForPrepare":{"other":1}}})");
    ASSERT_TRUE(Api().QueryPhotoUrl("1", urls));
    EXPECT_EQ(urls, (QMap<mV::CaseImageType, QString>{{mV::Left, "kept"}, {mV::Profile, "p1"}}));
    QString upper = "a", lower = "b";
    // Two empty addresses are not found scans.
    EXPECT_FALSE(Api().QueryRefinedStlUrl("1", upper, lower));
    EXPECT_EQ(upper, "");
    EXPECT_EQ(lower, "");
    const stRetainerRecipe recipe = Api().QueryRetainerRecipeData("1");
    EXPECT_EQ(recipe.retainer2, 4);
    EXPECT_EQ(recipe.retainer5, 0);

    Server().Canned("/Recipe/loadCaseRawData", R"({"success":true,"data":{}})");
    // Without a recipe block the photo lookup fails and leaves the map as it was, with its two
    // earlier entries.
    EXPECT_FALSE(Api().QueryPhotoUrl("1", urls));
    EXPECT_EQ(urls.size(), 2);
}

TEST_F(EdgeCaseTest, RevisitStopsAtTheFirstMissingBlock)
{
    QJsonObject reply = QJsonDocument::fromJson(Fixture("revisit_full.json")).object();
    QJsonObject data = reply.value("data").toObject();
    data.remove("caseInfoVo");
    // QJsonObject hands out values as copies, so removing a key from data does not change reply
    // until data is put back.
    reply.insert("data", data);
    Server().Canned("/RevisitRecord/queryCaseRevisitRecordData", QJsonDocument(reply).toJson());
    QMap<QString, QString> revisit, segmentation, treatment, diagnosis, images, patient;
    EXPECT_FALSE(Api().QueryRevisitRecordData("9", revisit, segmentation, treatment, diagnosis,
                                              images, patient));
    // The blocks are read in a fixed order and each map is filled as its block is reached. Four
    // maps therefore stay filled although the call fails, and diagnosis stays empty although its
    // block is still in the reply, because it comes after the missing one.
    EXPECT_FALSE(revisit.isEmpty());
    EXPECT_FALSE(segmentation.isEmpty());
    EXPECT_FALSE(treatment.isEmpty());
    EXPECT_FALSE(images.isEmpty());
    EXPECT_TRUE(patient.isEmpty());
    EXPECT_TRUE(diagnosis.isEmpty());

    // Without this block not one map is filled, which shows that it is the first to be read.
    // caseInfoVo is still missing from data as well, but the reading never gets that far.
    data.remove("revisitRecordEntity");
    reply.insert("data", data);
    Server().Canned("/RevisitRecord/queryCaseRevisitRecordData", QJsonDocument(reply).toJson());
    // Fresh maps are needed because the failed call above left entries in the old ones, which
    // would hide whether this call writes anything.
    QMap<QString, QString> r2, s2, t2, d2, i2, p2;
    EXPECT_FALSE(Api().QueryRevisitRecordData("9", r2, s2, t2, d2, i2, p2));
    EXPECT_TRUE(r2.isEmpty() && s2.isEmpty() && t2.isEmpty() && d2.isEmpty() && i2.isEmpty() &&
                p2.isEmpty());
}
} // namespace
