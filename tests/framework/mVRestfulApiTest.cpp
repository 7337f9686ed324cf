// The REST client against the local stand-in of the case server: what goes on the wire, the
// sample case opened from its records, the failure table, the token rules and nested calls.
#include "framework/mVRestfulApi.h"

#include "RestTestSupport.h"
#include "common/ParamNames.h"
#include "common/fwTestHelpers.h"
#include "framework/mVCallOff.h"
#include "framework/mVUtilityTool.h"
#include "framework/mVZipWorker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>

using namespace test_framework;

namespace
{
// The call runs while globals are initialised, before the tests start, which is when googletest
// wants its environments added. Googletest owns and deletes the object, so nothing here may free
// it. The pointer is just the means of making the call at namespace scope.
const ::testing::Environment* const g_guard =
    ::testing::AddGlobalTestEnvironment(new DebugOutputGuard);

// The tests share this one client instance, so what one step sets on it still holds for the next:
// a login token stays in force until another is set, and LastFailure speaks of the latest call
// that records one.
mVRestfulApi& Api()
{
    return *mVRestfulApi::GetInstance();
}

// A file that cannot be opened gives an empty array, the same as an empty file. Comparing the
// result with content that is not empty therefore also catches a missing file.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only when the file opened and took the whole content; a short write counts as failure. The
// QFile closes as the function returns, so the bytes are on disk before the caller goes on.
bool WriteFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// The address with a switch of the stand-in in front of its path.
QString WithMode(const QString& url, const QString& mode)
{
    // The search for the path's slash starts behind the two slashes of the scheme. With "http:" in
    // front these are found at 5, so it starts at 7 and the next slash found is the one after host
    // and port. The address must have a path, since the switch goes in right before it.
    const int path = url.indexOf(QLatin1Char('/'), url.indexOf(QLatin1String("//")) + 2);
    return url.left(path) + QStringLiteral("/mode/") + mode + url.mid(path);
}

// --- the wire --------------------------------------------------------------------------

struct WireCase
{
    // Becomes the first half of the test's name, so it must be unique in the table and hold only
    // characters googletest admits in a name.
    const char* name;
    const char* path;
    // Chooses between two sets of headers. True expects the content type with a charset and an
    // Authorization header even when there is no token; false expects the bare content type, and
    // Authorization only with a token that is not empty.
    bool styleA;
    // Runs inside the test, after the token has been set. It must send exactly one request, for
    // the test asserts that count before it looks at the headers.
    std::function<void()> call;
    // Compared byte for byte with what arrived, so spacing and key order count: compact JSON with
    // its keys in alphabetical order, the order in which QJsonObject keeps them.
    QByteArray body;
};

// A row added here is tested with all three kinds of token without further changes, since the
// instantiation below takes its range from the table's size. The calls are wrapped in lambdas so
// that the client is not touched while the table is being built.
const WireCase kWireCases[] = {
    {"DoctorSubmitPlan", "/Treatment/doctorSubmitTreatmentPlan", true,
     []
     { Api().DoctorSubmitPlan(QStringLiteral("fine \"as\" is"), 4201, QStringLiteral("p/x.mvp")); },
     R"({"content":"fine \"as\" is","isNeedPresenter":0,"treatmentId":4201,"treatmentPath":"p/x.mvp"})"},
    {"QueryCaseWebCheckData", "/Case/queryCaseWebCheckData", true,
     [] { Api().QueryCaseWebCheckData(QStringLiteral("4201"), QStringLiteral("42")); },
     R"({"caseId":"42","treatmentId":"4201"})"},
    {"LoadCaseRawData", "/Recipe/loadCaseRawData", true,
     [] { Api().LoadCaseRawData(QStringLiteral("42")); }, R"({"caseId":"42"})"},
    {"GetPlanListInfo", "/Case/queryCaseTreatmentTreeData", true,
     [] { Api().GetPlanListInfo(QStringLiteral("42")); }, R"({"caseId":"42"})"},
    {"LoadHistoryPlanData", "/Case/queryCaseTreatmentListByVersion", true,
     []
     { Api().LoadHistoryPlanData(QStringLiteral("42"), QStringLiteral("1"), QStringLiteral("3")); },
     R"({"caseCurrentStage":"1","caseId":"42","treatmentVersionMain":"3"})"},
    {"QueryMeasureFileUrl", "/Case/queryCaseDiagnosisList", false,
     []
     {
         // Takes the looked-up address, which this table ignores: here only the request that went
         // out is judged. The results of the lookups are checked in the sample case tests.
         QString url;
         Api().QueryMeasureFileUrl(QStringLiteral("42"), url);
     },
     R"({"caseId":"42"})"},
    {"QueryModelFileUrl", "/Case/queryCasePrepareModelLatest", false,
     []
     {
         QString url;
         Api().QueryModelFileUrl(QStringLiteral("42"), url, QStringLiteral("1"));
     },
     R"({"caseCurrentStage":"1","caseId":"42"})"},
    {"QueryPlanFileUrl", "/Case/queryCaseTreatmentById", false,
     []
     {
         QString url;
         Api().QueryPlanFileUrl(QStringLiteral("4201"), url);
     },
     R"({"treatmentId":"4201"})"},
    {"QueryPhotoUrl", "/Recipe/loadCaseRawData", false,
     []
     {
         QMap<mV::CaseImageType, QString> urls;
         Api().QueryPhotoUrl(QStringLiteral("42"), urls);
     },
     R"({"caseId":"42"})"},
    {"QueryPreStlUrl", "/Case/queryCaseDentalPrimevalMedicineLatest", false,
     []
     {
         QString u, l;
         Api().QueryPreStlUrl(QStringLiteral("42"), u, l, QStringLiteral("2"));
     },
     R"({"caseCurrentStage":"2","caseId":"42"})"},
    {"QueryRawStlUrl", "/Case/queryCaseDentalInitialLatest", false,
     []
     {
         QString u, l;
         Api().QueryRawStlUrl(QStringLiteral("42"), u, l, QStringLiteral("2"));
     },
     R"({"caseCurrentStage":"2","caseId":"42"})"},
    {"QueryRefinedStlUrl", "/Recipe/loadCaseRawData", false,
     []
     {
         QString u, l;
         Api().QueryRefinedStlUrl(QStringLiteral("42"), u, l);
     },
     R"({"caseId":"42"})"},
    {"QueryRetainerRecipeData", "/Recipe/loadCaseRawData", false,
     [] { Api().QueryRetainerRecipeData(QStringLiteral("42")); }, R"({"caseId":"42"})"},
    {"QueryRevisitRecordData", "/RevisitRecord/queryCaseRevisitRecordData", false,
     []
     {
         QMap<QString, QString> a, b, c, d, e, f;
         Api().QueryRevisitRecordData(QStringLiteral("42"), a, b, c, d, e, f);
     },
     R"({"revisitRecordId":"42"})"},
    {"GetOrderListInfo", "/Order/getOrderListByCaseId", true,
     [] { Api().GetOrderListInfo(QStringLiteral("42")); }, R"({"caseId":"42"})"},
    {"GetCommonItem", "/CommonItem/queryCommonItem", true,
     [] { Api().GetCommonItem(QStringLiteral("bracketSeries")); },
     R"({"itemType":"bracketSeries"})"},
    {"PushDownProduceOrder", "/Order/pushDownProduceOrder", true,
     [] { Api().PushDownProduceOrder(QStringLiteral("77")); }, R"({"orderProduceId":"77"})"},
    // The local file is missing, so the issued credentials reach no upload.
    {"GetTencentCloudToken", "/Upload/cosTemToken", true,
     [] { Api().GetTencentCloudToken(QStringLiteral("1001"), QStringLiteral("/no/such.mvp")); },
     R"({"extensionName":"mvp","patientId":"1001"})"},
    // The stand-in's refusal is no spreadsheet: the warning, and no file.
    {"DownloadProductionOrder", "/Order/exportProduceOrder", false,
     []
     {
         // Must exist before the call starts, because the warning is modal: the call does not
         // return until its button is pressed, and no one is there to press it.
         ModalAnswerer answer({PressButton(QMessageBox::Ok)});
         Api().DownloadProductionOrder(QStringLiteral("1001"), QStringLiteral("Li"),
                                       QStringLiteral("77"));
     },
     R"({"orderProduceId":"77"})"},
};

// Qt tells a null string from an empty one, and so does this test: QString() is null, while
// QStringLiteral("") is empty but not null. The values also serve as indexes in WireName, so their
// order must match the list of names there.
enum class TokenKind
{
    Null,
    Empty,
    Set
};

// Googletest finds this overload through the argument's namespace when it prints a parameter, so a
// failure shows the token's name instead of a bare number.
void PrintTo(TokenKind kind, std::ostream* os)
{
    *os << (kind == TokenKind::Null    ? "NullToken"
            : kind == TokenKind::Empty ? "EmptyToken"
                                       : "Token");
}

// The parameter is a row's index in kWireCases and a kind of token. With 19 rows and three kinds
// that makes 57 tests.
class WireTest : public StandInSuite,
                 public ::testing::WithParamInterface<std::tuple<size_t, TokenKind>>
{
};

TEST_P(WireTest, SendsExactlyTheHeadersAndBodyOfItsStyle)
{
    const WireCase& wire = kWireCases[std::get<0>(GetParam())];
    const TokenKind kind = std::get<1>(GetParam());
    const QString token = kind == TokenKind::Null    ? QString()
                          : kind == TokenKind::Empty ? QStringLiteral("")
                                                     : QString::fromLatin1(kValidToken);
    // Comes before the call, as the header is made from the token the client holds when it sends.
    Api().SetLoginToken(token);
    wire.call();

    const QJsonArray requests = Server().Requests();
    // An assertion that ends the test, since the next line takes the first request. It also fails
    // when a call sends a second request, such as a follow-up or a repeat.
    ASSERT_EQ(requests.size(), 1);
    const QJsonObject request = requests.at(0).toObject();
    EXPECT_EQ(request.value("method").toString(), "POST");
    EXPECT_EQ(request.value("path").toString(), QLatin1String(wire.path));
    EXPECT_EQ(BodyOf(request), wire.body);
    // Anything else would let Qt inflate the body before the size bounds see it.
    EXPECT_EQ(HeaderOf(request, QStringLiteral("Accept-Encoding")), "identity");
    // A null string here means that the request had no such header, an empty one that the header
    // was there without a value. The checks below depend on that difference.
    const QString authorization = HeaderOf(request, QStringLiteral("Authorization"));
    if (wire.styleA)
    {
        EXPECT_EQ(HeaderOf(request, QStringLiteral("Content-Type")),
                  "application/json;charset=utf-8");
        ASSERT_FALSE(authorization.isNull()) << "style A always sends the header";
        // A null token goes out as an empty value, so with this style the null and the empty token
        // look the same on the wire.
        EXPECT_EQ(authorization, token.isNull() ? QStringLiteral("") : token);
    }
    else
    {
        EXPECT_EQ(HeaderOf(request, QStringLiteral("Content-Type")), "application/json");
        // Only a token with content produces the header here; the null and the empty one both
        // leave it out altogether.
        if (kind == TokenKind::Set)
            EXPECT_EQ(authorization, token);
        else
            EXPECT_TRUE(authorization.isNull()) << "no header without a token";
    }
}

// Joins the row's name and the token's, for example QueryPhotoUrl_NullToken for the row
// QueryPhotoUrl with the first kind. Googletest requires the results to be unique within the
// suite.
std::string WireName(const ::testing::TestParamInfo<WireTest::ParamType>& info)
{
    static const char* const kinds[] = {"NullToken", "EmptyToken", "Token"};
    return std::string(kWireCases[std::get<0>(info.param)].name) + "_" +
           kinds[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Calls, WireTest,
                         ::testing::Combine(::testing::Range<size_t>(0, std::size(kWireCases)),
                                            ::testing::Values(TokenKind::Null, TokenKind::Empty,
                                                              TokenKind::Set)),
                         WireName);

// --- the sample case through the client -------------------------------------------------

class SampleCaseTest : public StandInSuite
{
};

// Follows the way from one record to the files: the record names the addresses, and each of the
// four downloads must match the case's own file byte for byte.
TEST_F(SampleCaseTest, WebCheckRecordLeadsToTheCaseFiles)
{
    const stCaseWebCheckData record = Api().QueryCaseWebCheckData(
        QString::number(kAlignerTreatmentId), QString::number(kSampleCaseId));
    // Stops the test when the record was refused, as the addresses used below would then be empty
    // and the downloads would fail for a misleading reason.
    ASSERT_EQ(record.resultCode, 200);
    EXPECT_EQ(record.caseInfo.caseId, kSampleCaseId);
    EXPECT_EQ(record.caseInfo.patientName, "Sample");
    EXPECT_EQ(record.treatmentEntity.caseCurrentStage, 1);
    EXPECT_EQ(record.recipeEntity.recipeType, 1);
    // Both addresses of the jaw-motion entity are set: the jaw-motion page is offered.
    EXPECT_EQ(record.trackJawEntity.jawUpperUrl, record.trackJawEntity.jawLowerTrackUrl);

    QTemporaryDir folder;
    // Pairs each address in the record with the file it should deliver, so that two swapped
    // addresses show up as differing content.
    const struct
    {
        QString url;
        QString file;
    } files[] = {{record.dentalSegmentationEntity.dentalPath, CaseFileName("mvd")},
                 {record.diagnosisEntity.diagnosisFile, CaseFileName("mvm")},
                 {record.treatmentEntity.treatmentPath, CaseFileName("mvp")},
                 {record.trackJawEntity.jawLowerTrackUrl, CaseFileName("mvj")}};
    for (const auto& entry : files)
    {
        // The folder "down" does not exist in the fresh temporary directory, so the first download
        // also shows that the client creates the target's folder.
        const QString local = folder.filePath(QStringLiteral("down/") + entry.file);
        ASSERT_TRUE(Api().DownloadFile(entry.url, local)) << qPrintable(entry.file);
        EXPECT_EQ(ReadFile(local), CaseFile(entry.file)) << qPrintable(entry.file);
    }
}

// Looks up the addresses one by one instead of through the web check record. The model, measure
// and plan addresses are judged by their endings; the upper jaw and the profile photo are
// downloaded and compared.
TEST_F(SampleCaseTest, LookupsGiveTheCaseFileAddresses)
{
    QString model, measure, plan, upper, lower;
    ASSERT_TRUE(Api().QueryModelFileUrl(QString::number(kSampleCaseId), model, "1"));
    ASSERT_TRUE(Api().QueryMeasureFileUrl(QString::number(kSampleCaseId), measure));
    ASSERT_TRUE(Api().QueryPlanFileUrl(QString::number(kAlignerTreatmentId), plan));
    EXPECT_TRUE(model.endsWith(CaseFileName("mvd")));
    EXPECT_TRUE(measure.endsWith(CaseFileName("mvm")));
    EXPECT_TRUE(plan.endsWith(CaseFileName("mvp")));
    ASSERT_TRUE(Api().QueryRefinedStlUrl(QString::number(kSampleCaseId), upper, lower));
    QTemporaryDir folder;
    ASSERT_TRUE(Api().DownloadFile(upper, folder.filePath("upper.stl")));
    EXPECT_EQ(ReadFile(folder.filePath("upper.stl")), CaseFile("upperJaw.stl"));

    QMap<mV::CaseImageType, QString> photos;
    // An entry set beforehand, to show that the lookup adds to the caller's map and does not clear
    // it. The expected size of 2 is this entry plus the profile photo.
    photos.insert(mV::Left, QStringLiteral("kept"));
    ASSERT_TRUE(Api().QueryPhotoUrl(QString::number(kSampleCaseId), photos));
    ASSERT_EQ(photos.size(), 2);
    EXPECT_EQ(photos.value(mV::Left), "kept");
    ASSERT_TRUE(Api().DownloadFile(photos.value(mV::Profile), folder.filePath("p.jpg")));
    EXPECT_EQ(ReadFile(folder.filePath("p.jpg")), CaseFile("Profile.jpg"));

    // Takes the collected debug output and keeps the messages that contain "address". The exact
    // list means that the model and the plan lookup report in the order of their calls, that the
    // other lookups add no such line, and that the message does not contain the address itself.
    const QStringList said = DebugOutputGuard::Take().filter(QStringLiteral("address"));
    EXPECT_EQ(said, QStringList({"model file address received", "plan file address received"}));
}

// The switch sits in the root, so the lookup itself answers with the address of a zipped model.
// Download, detection and unpacking are then run in turn, and the file that comes out must equal
// the plain model file.
TEST_F(SampleCaseTest, ZippedModelUnpacksToTheModelFile)
{
    SetApiRoot(Server().Url(QStringLiteral("/mode/zipmodel")));
    QString url;
    ASSERT_TRUE(Api().QueryModelFileUrl(QString::number(kSampleCaseId), url, "1"));
    QTemporaryDir folder;
    // The name has no extension, so nothing in it says that the content is an archive.
    const QString archive = folder.filePath("model");
    ASSERT_TRUE(Api().DownloadFile(url, archive));
    ASSERT_TRUE(mVUtilityTool::IsZipCompressed(archive.toStdString()));
    ASSERT_TRUE(mVZipWorker().UnzipFile(archive, folder.filePath("out")));
    EXPECT_EQ(ReadFile(folder.filePath("out/") + CaseFileName("mvd")),
              CaseFile(CaseFileName("mvd")));
}

// Makes the same submission with a good and a bad token. The bad token stays set for the rest of
// the test, so all the calls after it are refused as well, and they show how the different kinds
// of call report that.
TEST_F(SampleCaseTest, SubmittedPlanSucceedsAndWrongTokenFails)
{
    EXPECT_TRUE(Api().DoctorSubmitPlan("ok", kAlignerTreatmentId, "p"));
    EXPECT_EQ(Api().LastFailure().kind, mVRestFailure::None);
    Api().SetLoginToken(QStringLiteral("tok-SECRET-wrong"));
    EXPECT_FALSE(Api().DoctorSubmitPlan("ok", kAlignerTreatmentId, "p"));
    // Refused means that the server answered and said no in its reply, with the reply's own code.
    // An HTTP status of 401 is a different kind, Status, which the failure table below covers.
    EXPECT_EQ(Api().LastFailure().kind, mVRestFailure::Refused);
    EXPECT_EQ(Api().LastFailure().code, 401);
    // The refusal's warning tells the server's own words beside its code.
    EXPECT_EQ(mVRestfulApi::FailureWarning(QStringLiteral("提交失败"), Api().LastFailure()),
              QStringLiteral("提交失败\n服务器拒绝了请求（错误码 401）：failed"));
    const stCaseWebCheckData record = Api().QueryCaseWebCheckData("4201", "42");
    EXPECT_EQ(Api().LastFailure().kind, mVRestFailure::Refused);
    // The web check record passes on the server's code and message, while LoadCaseRawData below
    // gives -1 and no message for the same refusal. Callers cannot treat the two results alike.
    EXPECT_EQ(record.resultCode, 401);
    EXPECT_EQ(record.message, "failed");
    EXPECT_TRUE(record.dentalSegmentationEntity.dentalPath.isEmpty());
    const stCaseRawData raw = Api().LoadCaseRawData("42");
    EXPECT_EQ(raw.resultCode, -1);
    EXPECT_TRUE(raw.message.empty());
    // A value set beforehand shows that a failed lookup leaves the caller's string as it was and
    // does not empty it.
    QString url = QStringLiteral("kept");
    EXPECT_FALSE(Api().QueryModelFileUrl("42", url, "1"));
    EXPECT_EQ(url, "kept");
    // A lookup the server answered with no is no failure of the connection.
    EXPECT_EQ(Api().LastFailure().kind, mVRestFailure::None);
}

// What a refusal's warning quotes of the server's words: the first line, at most 200
// characters and an ellipsis, never half a surrogate pair.
struct ServerWordsCase
{
    const char* name;
    QString message; // the reply's "message"
    QString quoted;  // what the warning shows of it
};

void PrintTo(const ServerWordsCase& c, std::ostream* os)
{
    *os << c.name;
}

// One character to the reader but two UTF-16 units to QString, which counts units. That is what
// lets a cut at 200 fall in the middle of it.
const QString kEmoji = QStringLiteral("\U0001F600");

class ServerWordsTest : public StandInSuite, public ::testing::WithParamInterface<ServerWordsCase>
{
};

// Replaces the submission's reply with one whose code is 500 and whose message is the row's, then
// checks the whole warning text, so that both the frame and the quoted words are pinned down.
TEST_P(ServerWordsTest, RefusalQuotesTheFirstLineCutShort)
{
    const QJsonObject reply{{QStringLiteral("resultCode"), 500},
                            {QStringLiteral("message"), GetParam().message}};
    // The path must be the one DoctorSubmitPlan posts to, or the prepared reply would not be the
    // one it gets.
    Server().Canned(QStringLiteral("/Treatment/doctorSubmitTreatmentPlan"),
                    QJsonDocument(reply).toJson(QJsonDocument::Compact));
    EXPECT_FALSE(Api().DoctorSubmitPlan("c", kAlignerTreatmentId, "p"));
    const QString warning =
        mVRestfulApi::FailureWarning(QStringLiteral("提交失败"), Api().LastFailure());
    EXPECT_EQ(warning,
              QStringLiteral("提交失败\n服务器拒绝了请求（错误码 500）：") + GetParam().quoted);
    // Bounds the whole warning. The longest row comes to 224: 5 units for the title and its line
    // break, 18 for the refusal with its code, 200 quoted and one ellipsis.
    EXPECT_LE(warning.size(), 230);
}

// The limit is 200 units. After 199 letters an emoji takes units 200 and 201, so it is dropped
// whole and 199 letters remain; after 198 it ends exactly at 200 and stays. Text of exactly 200
// gets no ellipsis. Lines left out after the first add no ellipsis either, empty lines in front
// are skipped, a lone carriage return ends a line, and blanks at both ends are trimmed.
INSTANTIATE_TEST_SUITE_P(
    Words, ServerWordsTest,
    ::testing::Values(
        ServerWordsCase{"Short", QStringLiteral(" 方案已被他人审核 "),
                        QStringLiteral("方案已被他人审核")},
        ServerWordsCase{"AMegabyte", QString(1000000, QLatin1Char('x')),
                        QString(200, QLatin1Char('x')) + QChar(0x2026)},
        ServerWordsCase{"ManyLines", QStringLiteral("first line \nsecond\r\nthird"),
                        QStringLiteral("first line")},
        ServerWordsCase{"LinesOfAMegabyte",
                        QStringLiteral("\r\nwhy\r") + QString(1000000, QLatin1Char('y')),
                        QStringLiteral("why")},
        ServerWordsCase{"PairAtTheCut", QString(199, QLatin1Char('z')) + kEmoji + kEmoji,
                        QString(199, QLatin1Char('z')) + QChar(0x2026)},
        ServerWordsCase{"PairBeforeTheCut", QString(198, QLatin1Char('z')) + kEmoji + kEmoji,
                        QString(198, QLatin1Char('z')) + kEmoji + QChar(0x2026)},
        ServerWordsCase{"JustFits", QString(200, QLatin1Char('w')),
                        QString(200, QLatin1Char('w'))}),
    [](const ::testing::TestParamInfo<ServerWordsCase>& info)
    { return std::string(info.param.name); });

// A case the server does not know must give empty lists and a recipe with its fields at zero or
// empty, not leftovers of an earlier answer.
TEST_F(SampleCaseTest, UnknownCaseGivesEmptyResults)
{
    EXPECT_TRUE(Api().GetPlanListInfo("7").empty());
    EXPECT_TRUE(Api().LoadHistoryPlanData("7", "1", "1").empty());
    const stRetainerRecipe recipe = Api().QueryRetainerRecipeData("7");
    EXPECT_EQ(recipe.retainer5, 0);
    EXPECT_TRUE(recipe.retainer8Tooth.isEmpty());
    // The counterpart with the known case: one entry holding two treatments. It shows that the
    // empty lists above come from the case number and not from a call that finds nothing for any
    // case.
    const std::vector<STTreatmentEntityListResults> tree = Api().GetPlanListInfo("42");
    ASSERT_EQ(tree.size(), 1u);
    EXPECT_EQ(tree[0].treatmentEntityList.size(), 2u);
}

// --- failures ---------------------------------------------------------------------------

struct FailureCase
{
    const char* name;
    // The switch as it stands in the path after /mode/. The test puts it in the API root for the
    // endpoint calls and in the file's address for the download.
    const char* mode;
    bool transport; // also fails a download (the others only change what an endpoint says)
    mVRestFailure::Kind cause; // LastFailure after a failed endpoint call
    int code;                  // and its code
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

// The code is the HTTP status for the kind Status and 0 for the others. The redirect row expects
// 302 itself as the failure, so the client must not follow a redirect. The first three rows get a
// complete answer with unusable content, which concerns the endpoints but not a file download.
const FailureCase kFailures[] = {
    {"ArrayBody", "array", false, mVRestFailure::BadReply, 0},
    {"NotJson", "notjson", false, mVRestFailure::BadReply, 0},
    {"WrongFieldTypes", "types", false, mVRestFailure::BadReply, 0},
    {"Silent", "silent", true, mVRestFailure::TimedOut, 0},
    {"Http404", "http404", true, mVRestFailure::Status, 404},
    {"Http500", "http500", true, mVRestFailure::Status, 500},
    {"Http401", "http401", true, mVRestFailure::Status, 401},
    {"Redirect302", "redirect", true, mVRestFailure::Status, 302},
    {"CutOffBody", "cut", true, mVRestFailure::Dropped, 0},
    // Qt may end such a reply without an error once it has read the half.
    {"CutOffBodyAfterAPause", "cutlate", true, mVRestFailure::Dropped, 0},
    {"StallsMidway", "stall", true, mVRestFailure::TimedOut, 0},
};

class FailureTest : public StandInSuite, public ::testing::WithParamInterface<FailureCase>
{
};

// Runs calls of different shapes against one fault and checks two things: that LastFailure names
// the same cause after them, and that nothing the caller already had, whether a string or a file,
// is changed.
TEST_P(FailureTest, EveryCallFailsAndKeepsWhatItHad)
{
    const QString mode = QLatin1String(GetParam().mode);
    QString modelUrl;
    // Has to come before the root is switched, because the lookup would fail under the fault as
    // well, and the download at the end needs a real address.
    ASSERT_TRUE(Api().QueryModelFileUrl(QString::number(kSampleCaseId), modelUrl, "1"));
    SetApiRoot(Server().Url(QStringLiteral("/mode/") + mode));
    // Each call below waits out its limit when the server never ends its reply.
    if (GetParam().cause == mVRestFailure::TimedOut)
        qputenv("MOLVEX_HTTP_TIMEOUT_CAP_MS", "200");

    EXPECT_FALSE(Api().DoctorSubmitPlan("c", kAlignerTreatmentId, "p"));
    EXPECT_EQ(Api().LastFailure().kind, GetParam().cause);
    EXPECT_EQ(Api().LastFailure().code, GetParam().code);
    const stCaseWebCheckData record = Api().QueryCaseWebCheckData("4201", "42");
    EXPECT_NE(record.resultCode, 200);
    EXPECT_EQ(Api().LastFailure().kind, GetParam().cause);
    EXPECT_TRUE(record.dentalSegmentationEntity.dentalPath.isEmpty());
    // A failed call hands back the record with this field at 2, not at zero, so a caller cannot
    // take zero to mean that nothing was read.
    EXPECT_EQ(record.recipeEntity.item0Child, 2);
    EXPECT_EQ(Api().LoadCaseRawData("42").resultCode, -1);
    EXPECT_TRUE(Api().GetPlanListInfo("42").empty());
    EXPECT_EQ(Api().LastFailure().kind, GetParam().cause);
    QString url = QStringLiteral("kept");
    EXPECT_FALSE(Api().QueryModelFileUrl("42", url, "1"));
    EXPECT_EQ(url, "kept");
    // A lookup names its cause as the endpoints do.
    EXPECT_EQ(Api().LastFailure().kind, GetParam().cause);
    EXPECT_EQ(Api().LastFailure().code, GetParam().code);

    // The remaining rows spoil only the content of an endpoint's reply, so the test ends here for
    // them.
    if (!GetParam().transport)
        return;
    QTemporaryDir folder;
    const QString local = folder.filePath("model.mvd");
    // An earlier file at the target, so that the checks below can tell a failed download that
    // leaves it alone from one that truncates or replaces it.
    ASSERT_TRUE(WriteFile(local, "earlier"));
    // The address was fetched through the plain root and has no switch in it, so it is added here.
    EXPECT_FALSE(Api().DownloadFile(WithMode(modelUrl, mode), local));
    EXPECT_EQ(Api().LastFailure().kind, GetParam().cause);
    EXPECT_EQ(Api().LastFailure().code, GetParam().code);
    EXPECT_EQ(ReadFile(local), "earlier");
    // The folder must hold the earlier file and nothing else: a download that broke off midway may
    // not leave a partial or temporary file beside it.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"model.mvd"});
}

INSTANTIATE_TEST_SUITE_P(Modes, FailureTest, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<FailureCase>& info)
                         { return std::string(info.param.name); });

// --- a connection closed before the answer ----------------------------------------------

struct ClosedCase
{
    const char* name;
    const char* path;
    const char* mode;           // how the stand-in ends the connection
    std::function<bool()> call; // true when the call succeeded
    // Decides how many times the request may arrive: exactly once for an action, more than once
    // for a query.
    mVRequestEffect effect;
    // LastFailure after it: the connection ended after the request went out whole, or before.
    mVRestFailure::Kind cause = mVRestFailure::Dropped;
    bool overTls = false; // the stand-in speaks https
};

void PrintTo(const ClosedCase& c, std::ostream* os)
{
    *os << c.name;
}

const char* const kSubmitPath = "/Treatment/doctorSubmitTreatmentPlan";
const char* const kCreateOrderPath = "/Order/createProduceOrder";

bool Submit()
{
    return Api().DoctorSubmitPlan("c", kAlignerTreatmentId, "p");
}

bool CreateOrder()
{
    const QJsonObject order{{"caseId", kSampleCaseId}};
    return Api().SubmitOrderList({order});
}

// A submission far longer than the socket buffers between client and stand-in hold, so that a
// reset after the request's headers meets the client still sending.
bool SubmitLong()
{
    // The text is plain ASCII, one byte a character in UTF-8, so the body is a little over 16 MiB.
    return Api().DoctorSubmitPlan(QString(16 * 1024 * 1024, QLatin1Char('c')), kAlignerTreatmentId,
                                  "p");
}

// Rows that leave out the last two fields expect Dropped over plain http. The garbled row spells
// Dropped out because the TLS switch comes after it in the initialiser and cannot be given alone.
const ClosedCase kClosedCases[] = {
    {"SubmissionDropped", kSubmitPath, "drop", Submit, mVRequestEffect::Action},
    {"SubmissionDroppedAndServerGone", kSubmitPath, "dropgone", Submit, mVRequestEffect::Action},
    {"OrderDropped", kCreateOrderPath, "drop", CreateOrder, mVRequestEffect::Action},
    {"OrderDroppedAndServerGone", kCreateOrderPath, "dropgone", CreateOrder,
     mVRequestEffect::Action},
    {"LookupDropped", "/Case/queryCaseWebCheckData", "drop",
     [] { return Api().QueryCaseWebCheckData("4201", "42").resultCode == 200; },
     mVRequestEffect::Query},
    // Read whole, then answered with what breaks the secure stream: Qt names no close.
    {"SubmissionGarbledAfterItsBody", kSubmitPath, "garble", Submit, mVRequestEffect::Action,
     mVRestFailure::Dropped, true},
    {"SubmissionResetBeforeItsBody", kSubmitPath, "resetearly", SubmitLong, mVRequestEffect::Action,
     mVRestFailure::Unreachable},
};

class ConnectionClosedTest : public StandInSuite, public ::testing::WithParamInterface<ClosedCase>
{
};

// The server reads the request whole and ends the connection without an answer (closed, gone
// and refusing the next connection, or broken beneath the secure layer): an action reached it
// once and fails as dropped, which leaves its outcome unknown; a query is still the
// transport's to send again. Reset before the body went out whole, an action never reached
// the server: that says no.
TEST_P(ConnectionClosedTest, AnActionGoesOutOnceAndIsToldByWhatWasSent)
{
    const ClosedCase& c = GetParam();
    // The suite's 1 s would cut a query's second attempt short on a busy machine.
    qputenv("MOLVEX_HTTP_TIMEOUT_CAP_MS", "15000");
    CaseStandIn* server = &Server();
    std::unique_ptr<CaseStandIn> secure;
    if (c.overTls)
    {
        secure = StartSecureStandIn(QString::fromStdString(s_scratch->File(std::string(c.name))));
        ASSERT_NE(secure, nullptr);
        // Without this the client would go on talking to the suite's plain http server.
        SetApiRoot(secure->Url());
        server = secure.get();
    }
    // The fault is tied to the row's path and has to be set before the call is made.
    server->AnswerAs(QLatin1String(c.path), c.mode);

    EXPECT_FALSE(c.call());
    EXPECT_EQ(Api().LastFailure().kind, c.cause);
    // Of the causes in this table, Dropped must leave the outcome open, as the request had gone
    // out whole. Unreachable must not, so a caller may take it as not done.
    EXPECT_EQ(mVRestfulApi::LeavesOutcomeUnknown(Api().LastFailure()),
              c.cause == mVRestFailure::Dropped);
    // Counts the requests with the row's path and leaves others aside. The comparison adds 1 or 0.
    int sent = 0;
    for (const QJsonValue& request : server->Requests())
        sent += request.toObject().value("path").toString() == QLatin1String(c.path);
    // A second arrival of an action could mean a second order or submission, hence exactly one.
    // For a query the number of attempts is left to the transport, so the check asks for more than
    // one and not for a fixed count.
    if (c.effect == mVRequestEffect::Action)
        EXPECT_EQ(sent, 1) << "sent again by the transport";
    else
        EXPECT_GT(sent, 1) << "the transport no longer sends a query again";
}

INSTANTIATE_TEST_SUITE_P(Closes, ConnectionClosedTest, ::testing::ValuesIn(kClosedCases),
                         test_common::ByName());

// --- what a failed action leaves -------------------------------------------------------

struct OutcomeCase
{
    const char* name;
    // The braces in the rows fill the kind first, then the code and the server's words where a row
    // has them.
    mVRestFailure failure;
    bool unknown;      // the server may have acted on it
    const char* cause; // as the warning words it
};

void PrintTo(const OutcomeCase& c, std::ostream* os)
{
    *os << c.name;
}

class OutcomeRuleTest : public ::testing::TestWithParam<OutcomeCase>
{
};

// An answer that does not say no leaves the outcome unknown, whatever its kind; a refusal, or a
// request that never reached the server, does not. A server's or gateway's failure is not
// worded as a refusal.
TEST_P(OutcomeRuleTest, AnAnswerThatDoesNotSayNoLeavesTheOutcomeUnknown)
{
    // Both functions work on the failure value alone, so these tests need neither a server nor a
    // call made beforehand.
    EXPECT_EQ(mVRestfulApi::LeavesOutcomeUnknown(GetParam().failure), GetParam().unknown);
    EXPECT_EQ(mVRestfulApi::FailureCause(GetParam().failure).toStdString(), GetParam().cause);
}

// Among the HTTP statuses, 500, 502, 503, 504 and 507 leave the outcome open. 501 does not,
// although it is in the same range: it is worded as a refusal, like 401 and 404. A wait that was
// called off leaves the outcome open too, but has no wording, so a caller gets an empty cause for
// it.
INSTANTIATE_TEST_SUITE_P(
    Failures, OutcomeRuleTest,
    ::testing::Values(
        OutcomeCase{"TimedOut", {mVRestFailure::TimedOut}, true, "服务器响应超时"},
        OutcomeCase{"Dropped", {mVRestFailure::Dropped}, true, "服务器在答复前断开了连接"},
        OutcomeCase{"Unreadable", {mVRestFailure::BadReply}, true, "服务器的回复无法识别"},
        OutcomeCase{"CalledOff", {mVRestFailure::CalledOff}, true, ""},
        OutcomeCase{"Http500", {mVRestFailure::Status, 500}, true, "服务器出错（状态码 500）"},
        OutcomeCase{"Http502", {mVRestFailure::Status, 502}, true, "服务器出错（状态码 502）"},
        OutcomeCase{"Http504", {mVRestFailure::Status, 504}, true, "服务器出错（状态码 504）"},
        OutcomeCase{"Http507", {mVRestFailure::Status, 507}, true, "服务器出错（状态码 507）"},
        // A gateway says so when its server went down after taking the request.
        OutcomeCase{
            "Http503", {mVRestFailure::Status, 503}, true, "服务器暂时不可用（状态码 503）"},
        OutcomeCase{
            "Http501", {mVRestFailure::Status, 501}, false, "服务器拒绝了请求（状态码 501）"},
        OutcomeCase{
            "Http401", {mVRestFailure::Status, 401}, false, "服务器拒绝了请求（状态码 401）"},
        OutcomeCase{
            "Http404", {mVRestFailure::Status, 404}, false, "服务器拒绝了请求（状态码 404）"},
        // A redirect may follow a request carried out.
        OutcomeCase{"Redirect302",
                    {mVRestFailure::Status, 302},
                    true,
                    "服务器将请求转到了别处（状态码 302）"},
        OutcomeCase{
            "Status101", {mVRestFailure::Status, 101}, true, "服务器的回复无法识别（状态码 101）"},
        OutcomeCase{"RefusedInTheAnswer",
                    {mVRestFailure::Refused, 500, QStringLiteral("忙")},
                    false,
                    "服务器拒绝了请求（错误码 500）：忙"},
        OutcomeCase{"Unreachable", {mVRestFailure::Unreachable}, false, "无法连接服务器"},
        OutcomeCase{"NotSecure", {mVRestFailure::Secure}, false, "无法与服务器建立安全连接"},
        OutcomeCase{"BadAddress", {mVRestFailure::Address}, false, "服务器地址设置有误"}),
    test_common::ByName());

class DownloadTest : public StandInSuite
{
};

// The lookup goes out undisturbed and only the file's address gets the switch. A file that arrives
// in slow pieces must end up complete, not cut at the first pause.
TEST_F(DownloadTest, SlowChunkedDownloadCompletes)
{
    QString url;
    ASSERT_TRUE(Api().QueryModelFileUrl(QString::number(kSampleCaseId), url, "1"));
    QTemporaryDir folder;
    ASSERT_TRUE(Api().DownloadFile(WithMode(url, "slow"), folder.filePath("m.mvd")));
    EXPECT_EQ(ReadFile(folder.filePath("m.mvd")), CaseFile(CaseFileName("mvd")));
}

// Goes through targets and addresses that cannot work. Each call must fail, and no file may appear
// under the name it was given.
TEST_F(DownloadTest, RefusesBadTargetsAndAddresses)
{
    QString url;
    ASSERT_TRUE(Api().QueryModelFileUrl(QString::number(kSampleCaseId), url, "1"));
    // Drops the lookup's request from the record, so that the check for an empty list below speaks
    // of the download alone.
    Server().Reset();
    QTemporaryDir folder;
    ASSERT_TRUE(WriteFile(folder.filePath("plain"), "x"));
    // A folder that cannot exist: its parent is a file.
    EXPECT_FALSE(Api().DownloadFile(url, folder.filePath("plain/m.mvd")));
    EXPECT_TRUE(Server().Requests().isEmpty()) << "nothing is sent";

    EXPECT_FALSE(Api().DownloadFile(QString(), folder.filePath("empty.mvd")));
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("empty.mvd")));
    // The file named here exists and can be read, so the refusal comes from the scheme and not
    // from a missing source.
    EXPECT_FALSE(Api().DownloadFile("file://" + folder.filePath("plain"), folder.filePath("f")));
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("f")));
    // A proper address on the running server, but for a file it does not have: this time the
    // failure comes from the answer and not from a check before sending.
    EXPECT_FALSE(Api().DownloadFile(Server().Url("/dl/unknown/42/x.mvd"), folder.filePath("g")));
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("g")));
}

// The user's giving up ends the wait under way as called off, not as a failure of the server,
// and what the given-up work asks for next fails at once; the switch goes with that work, so
// the next download goes through.
TEST_F(DownloadTest, AWaitGivenUpFailsAsCalledOffAndLeavesTheNextFree)
{
    QString url;
    ASSERT_TRUE(Api().QueryModelFileUrl(QString::number(kSampleCaseId), url, "1"));
    QTemporaryDir folder;
    {
        // Two waits, one inside the other, as when opening a case loads its model. The inner one
        // gives the name that LatestWait reports, yet giving up ends both.
        const mVCallOff::UserWait outer(QStringLiteral("the case"));
        const mVCallOff::UserWait waiting(QStringLiteral("the model"));
        EXPECT_EQ(mVCallOff::LatestWait(), QStringLiteral("the model"));
        // Fires from the event loop that the download runs while it waits, on this same thread.
        // The download is already under way by then, and the silent server would not end it.
        QTimer::singleShot(100, [] { mVCallOff::GiveUp(); });
        EXPECT_FALSE(Api().DownloadFile(WithMode(url, "silent"), folder.filePath("m.mvd")));
        EXPECT_EQ(Api().LastFailure().kind, mVRestFailure::CalledOff);
        EXPECT_TRUE(waiting.IsGivenUp());
        EXPECT_TRUE(outer.IsGivenUp());
        EXPECT_TRUE(mVCallOff::IsCalledOff());
        // The address is good this time, so the failure comes from the given-up wait, which is
        // still in scope.
        EXPECT_FALSE(Api().DownloadFile(url, folder.filePath("m.mvd")));
        EXPECT_EQ(Api().LastFailure().kind, mVRestFailure::CalledOff);
    }
    // Both waits have been destroyed here, and the call-off has gone with them without any call to
    // undo it.
    EXPECT_FALSE(mVCallOff::IsCalledOff());
    EXPECT_TRUE(mVCallOff::LatestWait().isEmpty());
    {
        const mVCallOff::UserWait next(QStringLiteral("the model again"));
        EXPECT_TRUE(Api().DownloadFile(url, folder.filePath("m.mvd")));
        EXPECT_FALSE(next.IsGivenUp());
    }
    EXPECT_EQ(ReadFile(folder.filePath("m.mvd")), CaseFile(CaseFileName("mvd")));
}

// A firm wait, for a request the server acts on once sent, is not the user's to give up:
// GiveUp during it does nothing, and the submission goes on to the server's answer. The
// window's close still calls it off.
TEST_F(DownloadTest, AFirmWaitIsCalledOffOnlyByTheClose)
{
    // Keeps the answer back until Release, so that GiveUp is certain to come while the submission
    // is still waiting.
    Server().Hold(QStringLiteral("/Treatment/doctorSubmitTreatmentPlan"));
    {
        const mVCallOff::UserWait submitting(QStringLiteral("the submission"),
                                             mVCallOff::UserWait::Kind::Firm);
        EXPECT_FALSE(mVCallOff::MayGiveUp());
        // A timer of zero runs as soon as an event loop turns, which happens inside the
        // submission's wait. Giving up and releasing sit in one function to fix their order: the
        // answer cannot arrive before GiveUp has had its chance.
        QTimer::singleShot(0,
                           []
                           {
                               mVCallOff::GiveUp();
                               Server().Release();
                           });
        EXPECT_TRUE(Api().DoctorSubmitPlan("ok", kAlignerTreatmentId, "p"));
        EXPECT_FALSE(submitting.IsGivenUp());
    }
    {
        const mVCallOff::UserWait waiting(QStringLiteral("the model"));
        EXPECT_TRUE(mVCallOff::MayGiveUp());
    }
    // With no wait in progress there is nothing to give up, so the answer is no here as well, not
    // just during a firm wait.
    EXPECT_FALSE(mVCallOff::MayGiveUp());

    // Now the server does not answer at all, so the submission can end through the call-off or
    // through its time limit. The kind checked below tells the two apart.
    SetApiRoot(Server().Url(QStringLiteral("/mode/silent")));
    {
        const mVCallOff::UserWait submitting(QStringLiteral("the submission"),
                                             mVCallOff::UserWait::Kind::Firm);
        QTimer::singleShot(0, [] { mVCallOff::CallOff(); });
        EXPECT_FALSE(Api().DoctorSubmitPlan("ok", kAlignerTreatmentId, "p"));
        EXPECT_EQ(Api().LastFailure().kind, mVRestFailure::CalledOff);
    }
    // Lifts the call-off again, since it belongs to the whole program and not to one wait; the
    // tests that follow in this process need to make calls.
    mVCallOff::Resume();
}

// --- the token rules --------------------------------------------------------------------

class TokenRuleTest : public StandInSuite
{
};

// A plain http root that is not loopback must be refused before anything is sent, by the endpoints
// and the lookups alike, with the caller's string left as it was.
TEST_F(TokenRuleTest, PlainHttpToAnotherHostFailsWithoutConnecting)
{
    // A name, even one that resolves to this machine, is not a loopback literal.
    const QString name = QHostInfo::localHostName();
    ASSERT_FALSE(name.isEmpty());
    for (const QString& root : {QStringLiteral("http://%1:%2").arg(name).arg(Server().Port()),
                                QStringLiteral("http://192.0.2.1:9")})
    {
        SetApiRoot(root);
        EXPECT_FALSE(Api().DoctorSubmitPlan("c", 1, "p"));
        EXPECT_EQ(Api().LastFailure().kind, mVRestFailure::Address);
        QString url = QStringLiteral("kept");
        EXPECT_FALSE(Api().QueryModelFileUrl("42", url, "1"));
        EXPECT_EQ(url, "kept");
        EXPECT_EQ(Api().QueryCaseWebCheckData("1", "42").resultCode, -1);
    }
    EXPECT_TRUE(Server().Requests().isEmpty());
    // Two roots with three calls each make six refusals, so every one of the calls has to report
    // its own.
    EXPECT_EQ(DebugOutputGuard::Take().filter(QStringLiteral("request refused")).size(), 6);
}

// An empty root and one with another scheme are turned away before connecting. Two roots with two
// calls each give the four messages counted at the end.
TEST_F(TokenRuleTest, RootThatIsNotHttpFailsWithoutConnecting)
{
    for (const QString& root :
         {QString(), QStringLiteral("ftp://127.0.0.1:%1").arg(Server().Port())})
    {
        SetApiRoot(root);
        EXPECT_FALSE(Api().DoctorSubmitPlan("c", kAlignerTreatmentId, "p"));
        QString url;
        EXPECT_FALSE(Api().QueryModelFileUrl("42", url, "1"));
    }
    EXPECT_TRUE(Server().Requests().isEmpty());
    EXPECT_EQ(
        DebugOutputGuard::Take().filter(QStringLiteral("not an http or https address")).size(), 4);
}

// The name localhost is accepted like the numeric loopback address, although the machine's own
// name is refused in the test above.
TEST_F(TokenRuleTest, LoopbackLiteralsMayCarryTheToken)
{
    for (const QString& host : {QStringLiteral("127.0.0.1"), QStringLiteral("localhost")})
    {
        SetApiRoot(QStringLiteral("http://%1:%2").arg(host).arg(Server().Port()));
        EXPECT_TRUE(Api().DoctorSubmitPlan("c", kAlignerTreatmentId, "p")) << qPrintable(host);
    }
}

// --- nested waits -----------------------------------------------------------------------

class NestedCallTest : public StandInSuite
{
};

// A call made from a timer while another call waits must not disturb it. Both run on one thread,
// the inner one nested in the outer one's event loop, and each must end with its own result.
TEST_F(NestedCallTest, CallDuringAnotherCallsWaitReturnsItsOwnResult)
{
    QString modelUrl;
    ASSERT_TRUE(Api().QueryModelFileUrl(QString::number(kSampleCaseId), modelUrl, "1"));
    QString innerUrl;
    bool innerResult = false;
    bool innerRan = false;
    // Needs the outer download to last longer than 20 ms, which is why that one uses the slow
    // switch.
    QTimer::singleShot(20,
                       [&]
                       {
                           innerResult = Api().QueryPlanFileUrl(
                               QString::number(kAlignerTreatmentId), innerUrl);
                           innerRan = true;
                       });
    QTemporaryDir folder;
    const bool outer = Api().DownloadFile(WithMode(modelUrl, "slow"), folder.filePath("m.mvd"));
    // Checked first, because the results below would say nothing about nesting if the timer had
    // not fired during the download.
    ASSERT_TRUE(innerRan);
    EXPECT_TRUE(outer);
    EXPECT_EQ(ReadFile(folder.filePath("m.mvd")), CaseFile(CaseFileName("mvd")));
    EXPECT_TRUE(innerResult);
    EXPECT_TRUE(innerUrl.endsWith(CaseFileName("mvp")));
}
} // namespace
