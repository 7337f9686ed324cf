// Production orders and common items against the stand-in: the reply parsers' edge cases,
// the order submission stopping at a refusal, and the spreadsheet export (the file name,
// each failure's cause, and ids that would leave the export folder).
#include "RestTestSupport.h"
#include "common/SmallDisk.h"
#include "common/fwTestHelpers.h"
#include "framework/mVCallOff.h"
#include "framework/mVRestfulApi.h"
#include "framework/mVSystemConfig.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QMessageBox>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTranslator>
#include <gtest/gtest.h>
#include <optional>

using namespace test_framework;

namespace
{
mVRestfulApi& Api()
{
    return *mVRestfulApi::GetInstance();
}

// Each item becomes a one-entry map from its value, written as text, to its name. The number -4
// gives the key "-4", while the string "3" is not converted and gives "0".
TEST(OrderReplies, CommonItemValueAsStringReadsAsZero)
{
    const auto items = ParseCommonItem(
        R"({"resultCode":200,"data":[{"itemName":"Füße","itemValue":-4},{"itemName":"b","itemValue":"3"}]})");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0], (std::map<std::string, std::string>{{"-4", "Füße"}}));
    EXPECT_EQ(items[1], (std::map<std::string, std::string>{{"0", "b"}}));
    EXPECT_TRUE(ParseCommonItem(R"({"resultCode":401,"data":[]})").empty());
    // Text that does not parse as JSON gives an empty list, the same result as a 401 reply with no
    // data.
    EXPECT_TRUE(ParseCommonItem("not json").empty());
}

// Ids and tags arrive as JSON numbers and are kept as text, so 42 becomes "42". An absent or
// fractional number becomes "0", and a text field that holds a number becomes empty. The second
// order has only its id, which shows that missing keys do not drop the record.
TEST(OrderReplies, MissingOrderKeysGiveZeroOrEmptyText)
{
    const STOrderInfoResults result = ParseOrderListResult(
        R"({"resultCode":200,"message":"ok","data":[{"caseId":42,"patientName":"Li","telephone":7,"urgentTag":1.5},{"orderProduceId":77}]})");
    EXPECT_EQ(result.resultCode, 200);
    EXPECT_EQ(result.message, "ok");
    ASSERT_EQ(result.orders.size(), 2u);
    EXPECT_EQ(result.orders[0].caseId, "42");
    EXPECT_EQ(result.orders[0].patientName, "Li");
    EXPECT_EQ(result.orders[0].telephone, "") << "a number is not text";
    EXPECT_EQ(result.orders[0].urgentTag, "0") << "not a whole number";
    EXPECT_EQ(result.orders[1].urgentTag, "0");
    EXPECT_EQ(result.orders[1].orderProduceId, "77");
    EXPECT_EQ(result.orders[1].factoryId, "0");
}

// Shared ground for the order tests: a work folder inside the test's own scratch folder, plus
// helpers that look at what reached the server, what reached the disk and what the user was told.
class OrdersTest : public StandInSuite
{
protected:
    void SetUp() override
    {
        StandInSuite::SetUp();
        // The configuration object outlives a single test and some tests below point it at
        // unusable folders, so the work folder is set again before each one.
        mVSystemConfig::GetInstance()->SetWorkDir(QString::fromStdString(m_scratch.File("work")));
    }

    // Counts the recorded requests by path alone. The comparison yields a bool, which adds 1 for
    // each match.
    int Posts(const QString& path) const
    {
        int count = 0;
        for (const QJsonValue& request : Server().Requests())
            count += request.toObject().value("path").toString() == path;
        return count;
    }

    // Looks through the whole tree but lists files only, so a dated folder left empty by a failed
    // export does not count. A folder that does not exist gives an empty list.
    QStringList FilesUnder(const QString& folder) const
    {
        QStringList files;
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        return files;
    }

    // Runs the export and answers its message box; the texts of the boxes shown, joined by '|'.
    std::string Export(const QString& id, const QString& name, const QString& order)
    {
        // The answerer has to be in place before the export starts, because the call does not come
        // back until its box is answered. Since the texts are joined, a second box would also
        // break the callers' exact comparisons.
        ModalAnswerer answer({PressButton(QMessageBox::Ok)});
        Api().DownloadProductionOrder(id, name, order);
        return answer.Texts().join('|').toStdString();
    }

    test_common::ScratchDir m_scratch;
};

// The reply carries both a code and an order, yet neither comes through: the caller sees -1
// instead of 401, and no orders.
TEST_F(OrdersTest, OrderListWith401GivesAFreshRecord)
{
    Server().Canned("/Order/getOrderListByCaseId",
                    R"({"resultCode":401,"message":"no","data":[{"caseId":1}]})");
    const STOrderInfoResults result = Api().GetOrderListInfo("42");
    EXPECT_EQ(result.resultCode, -1);
    EXPECT_TRUE(result.orders.empty());
}

TEST_F(OrdersTest, SubmissionStopsAtTheFirstRefusedOrder)
{
    const QJsonObject good{{"caseId", 42}};
    const QJsonObject refused{{"caseId", 999}};
    EXPECT_FALSE(Api().SubmitOrderList({good, refused, good}));
    // The first order was accepted and the second refused, which makes two requests; the third
    // order was never sent.
    EXPECT_EQ(Posts("/Order/createProduceOrder"), 2);
    // Clears the recorded requests, so the counts below start from zero.
    Server().Reset();
    // An empty list counts as success and sends nothing.
    EXPECT_TRUE(Api().SubmitOrderList({}));
    EXPECT_EQ(Posts("/Order/createProduceOrder"), 0);
    EXPECT_TRUE(Api().SubmitOrderList({good}));
    const QJsonArray requests = Server().Requests();
    // One request in total since the reset, which also confirms that the empty submission stayed
    // silent.
    ASSERT_EQ(requests.size(), 1);
    EXPECT_TRUE(BodyOf(requests[0].toObject()).contains("\n")) << "indented JSON";
}

// ModifyOrder reduces the envelope to a bool, and a bare 200 without a message is enough for true.
// PushDownProduceOrder hands the code and message on, so a 300 reaches the caller unchanged.
TEST_F(OrdersTest, ModifyAndPushDownReadTheEnvelope)
{
    Server().Canned("/Order/updateProduceOrder", R"({"resultCode":200})");
    EXPECT_TRUE(Api().ModifyOrder({{"orderProduceId", 77}}));
    Server().Canned("/Order/pushDownProduceOrder", R"({"resultCode":300,"message":"later"})");
    const STResBase pushed = Api().PushDownProduceOrder("77");
    EXPECT_EQ(pushed.resultCode, 300);
    EXPECT_EQ(pushed.message, "later");
    Server().Canned("/CommonItem/queryCommonItem",
                    R"({"resultCode":200,"data":[{"itemName":"MBT","itemValue":2}]})");
    const auto items = Api().GetCommonItem("bracketSeries");
    ASSERT_EQ(items.size(), 1u);
    // The item's value is the key and its name the content, so the number 2 is looked up as the
    // text "2".
    EXPECT_EQ(items[0].at("2"), "MBT");
}

// The spreadsheet's box names the file it wrote, by its full path.
TEST_F(OrdersTest, ExportWritesTheSpreadsheetInTheDatedFolder)
{
    const QByteArray xlsx = QByteArray("PK\x03\x04", 4) + QByteArray(100, 'x');
    Server().CannedBytes("/Order/exportProduceOrder", xlsx);
    // The patient's id appears twice, as the folder above the date and as the first part of the
    // file name, followed by the patient's name and the order's id.
    const QString expected = QStringLiteral("%1/1001/%2/1001_Li_77_ProduceOrder.xlsx")
                                 .arg(QString::fromStdString(m_scratch.File("work")),
                                      QDate::currentDate().toString("yyyy-MM-dd"));
    EXPECT_EQ(
        Export("1001", "Li", "77"),
        ("Download Order Success\nSaved as " + QDir::toNativeSeparators(expected)).toStdString());
    QFile file(expected);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(expected);
    // The file must hold the reply byte for byte: the 4 signature bytes and the 100 that follow.
    EXPECT_EQ(file.readAll(), xlsx);
}

// What the server answers, where the export would go, and the patient it is for.
enum class OrderReply
{
    Spreadsheet, // 64 KiB behind a zip's signature, more than the small disk holds
    Envelope,    // a refusal in the JSON envelope, answered 200
    Empty,       // nothing, answered 200
    NotFound,    // nothing, answered 404
    NoServer     // nothing listens at the API root
};
enum class ExportFolder
{
    Plain,     // a folder of the test
    UnderFile, // below a regular file, so no folder can be made
    FullDisk,  // on a disk smaller than the spreadsheet
    Unset      // no work folder is configured
};
// One row of the table below: what goes wrong, and the cause the user should read.
struct ExportFailure
{
    // Also becomes the last part of the test's name, so it must be unique and made of letters and
    // digits.
    const char* name;
    OrderReply reply;
    ExportFolder folder;
    const char* patientId;
    const char* cause; // the box's second line and after; "{file}" stands for the file's path
};
// GoogleTest finds this overload through the argument's namespace and prints the row's name in its
// messages instead of the struct's raw bytes.
void PrintTo(const ExportFailure& c, std::ostream* out)
{
    *out << c.name;
}

class OrderExportFailure : public OrdersTest, public ::testing::WithParamInterface<ExportFailure>
{
protected:
    // The API root at a port of this machine that was just let go.
    static QString UnreachableRoot()
    {
        // Listening without a port number lets the system choose a free one. The number is read
        // before the return destroys the server and closes the port, so a connection there finds
        // no listener. If listening fails, the root is empty.
        QTcpServer server;
        if (!server.listen(QHostAddress::LocalHost))
            return {};
        return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
    }
};

// Each failure's box names its cause below "Download Order Failed", and no file is left.
TEST_P(OrderExportFailure, NamesItsCauseAndLeavesNoFile)
{
    const ExportFailure& c = GetParam();
    // Made only for the full-disk case, and kept at this scope so the disk is still there when the
    // folder is searched at the end.
    std::optional<test_common::SmallDisk> disk;
    if (c.folder == ExportFolder::FullDisk && disk.emplace().Path().empty())
        GTEST_SKIP() << "a small disk of our own needs root";
    QString work = QString::fromStdString(m_scratch.File("work"));
    // Separate from the scratch folder, so the regular file created in it is not mistaken for a
    // leftover of the export.
    const QTemporaryDir beside;
    if (c.folder == ExportFolder::UnderFile)
    {
        QFile plain(beside.filePath(QStringLiteral("plain")));
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
        // A path that runs through a regular file cannot be created even by root, which a folder
        // with its write permission removed would not guarantee.
        work = plain.fileName() + QStringLiteral("/work");
    }
    else if (c.folder == ExportFolder::FullDisk)
        work = QString::fromStdString(disk->Path());
    // In the unset case only the configuration is emptied; the variable keeps the scratch path, so
    // the last check still has a folder to search.
    mVSystemConfig::GetInstance()->SetWorkDir(c.folder == ExportFolder::Unset ? QString() : work);

    const QString path = "/Order/exportProduceOrder";
    switch (c.reply)
    {
    case OrderReply::Spreadsheet:
        // 4 + 65,536 bytes, a reply that passes as a spreadsheet, so the failure has to come from
        // the folder or the patient's id.
        Server().CannedBytes(path, QByteArray("PK\x03\x04", 4) + QByteArray(64 * 1024, 'x'));
        break;
    case OrderReply::Envelope:
        Server().CannedBytes(path, R"({"resultCode":500,"message":"no"})");
        break;
    case OrderReply::Empty:
        Server().CannedBytes(path, QByteArray());
        break;
    case OrderReply::NotFound:
        Server().CannedBytes(path, QByteArray(), 404);
        break;
    case OrderReply::NoServer:
        SetApiRoot(UnreachableRoot());
        break;
    }

    const QString file = QStringLiteral("%1/1001/%2/1001_Li_77_ProduceOrder.xlsx")
                             .arg(work, QDate::currentDate().toString("yyyy-MM-dd"));
    // Rows cannot know the scratch path or today's date, so the placeholder is filled in here. The
    // causes are read as UTF-8 because some of them are Chinese.
    const QString cause = QString::fromUtf8(c.cause).replace(QStringLiteral("{file}"),
                                                             QDir::toNativeSeparators(file));
    EXPECT_EQ(Export(c.patientId, "Li", "77"), ("Download Order Failed\n" + cause).toStdString());
    // Searches the whole scratch folder, not just the work folder, to catch a file written beside
    // it. The next check covers work folders that lie elsewhere, such as the small disk, where a
    // half-written file would show up.
    EXPECT_TRUE(FilesUnder(QString::fromStdString(m_scratch.File(""))).isEmpty());
    EXPECT_TRUE(FilesUnder(work).isEmpty());
}

// Each row breaks one thing and keeps the rest usable: first the server's reply, then the folder,
// then the patient's id. A refusal in the envelope and an empty reply share one cause, since both
// arrive with status 200 and are told from a spreadsheet by their content.
INSTANTIATE_TEST_SUITE_P(
    Causes, OrderExportFailure,
    ::testing::Values(ExportFailure{"NotFound", OrderReply::NotFound, ExportFolder::Plain, "1001",
                                    "服务器拒绝了请求（状态码 404）"},
                      ExportFailure{"Unreachable", OrderReply::NoServer, ExportFolder::Plain,
                                    "1001", "无法连接服务器"},
                      ExportFailure{"RefusalInTheEnvelope", OrderReply::Envelope,
                                    ExportFolder::Plain, "1001",
                                    "The server's reply is not a spreadsheet"},
                      ExportFailure{"EmptyReply", OrderReply::Empty, ExportFolder::Plain, "1001",
                                    "The server's reply is not a spreadsheet"},
                      ExportFailure{"UnwritableFolder", OrderReply::Spreadsheet,
                                    ExportFolder::UnderFile, "1001",
                                    "The file could not be written: {file}"},
                      ExportFailure{"FullDisk", OrderReply::Spreadsheet, ExportFolder::FullDisk,
                                    "1001", "The file could not be written: {file}\n磁盘已满"},
                      ExportFailure{"NoWorkFolder", OrderReply::Spreadsheet, ExportFolder::Unset,
                                    "1001", "No work folder is set"},
                      // Nothing is left of a text but replaced characters.
                      ExportFailure{"NoPatientId", OrderReply::Spreadsheet, ExportFolder::Plain, "",
                                    "The patient or the order has no name to save the file under"}),
    [](const auto& info) { return std::string(info.param.name); });

// With the library's catalogue, the export's note and both its boxes are Chinese.
TEST_F(OrdersTest, ExportSpeaksTheCataloguesLanguage)
{
    QTranslator catalogue;
    ASSERT_TRUE(catalogue.load(QStringLiteral(":/translations/MolvexAssembly_zh_CN.qm")));
    QCoreApplication::installTranslator(&catalogue);
    // Declared before the listener and the callback that fills it by reference, so it is destroyed
    // after the listener.
    QStringList notes;
    QObject listening;
    mVCallOff::OnUserWaitsChanged(&listening,
                                  [&notes]
                                  {
                                      // The callback can also run when there is no note to show,
                                      // and such empty texts are left out.
                                      if (!mVCallOff::LatestWait().isEmpty())
                                          notes << mVCallOff::LatestWait();
                                  });
    Server().CannedBytes("/Order/exportProduceOrder", QByteArray("PK\x03\x04zip", 7));
    // The catalogue changes the file name as well as the boxes: the ending is translated, while
    // the folders stay the same.
    const QString file = QStringLiteral("%1/1001/%2/1001_Li_77_生产订单.xlsx")
                             .arg(QString::fromStdString(m_scratch.File("work")),
                                  QDate::currentDate().toString("yyyy-MM-dd"));
    EXPECT_EQ(Export("1001", "Li", "77"),
              ("订单下载成功\n文件已保存为：" + QDir::toNativeSeparators(file)).toStdString());
    Server().CannedBytes("/Order/exportProduceOrder", QByteArray());
    EXPECT_EQ(Export("1001", "Li", "78"), "订单下载失败\n服务器的回复不是电子表格");
    const QTemporaryDir beside;
    QFile plain(beside.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    // Here the work folder is itself a regular file, so the patient's folder cannot be made below
    // it.
    mVSystemConfig::GetInstance()->SetWorkDir(plain.fileName());
    Server().CannedBytes("/Order/exportProduceOrder", QByteArray("PK\x03\x04zip", 7));
    const QString unwritten =
        QStringLiteral("%1/1001/%2/1001_Li_79_生产订单.xlsx")
            .arg(plain.fileName(), QDate::currentDate().toString("yyyy-MM-dd"));
    EXPECT_EQ(Export("1001", "Li", "79"),
              ("订单下载失败\n无法写入文件：" + QDir::toNativeSeparators(unwritten)).toStdString());
    // Taken out before the comparison below, so the texts of later tests are not translated.
    QCoreApplication::removeTranslator(&catalogue);
    // Three exports ran and each may have added the same note; one text must remain.
    notes.removeDuplicates();
    EXPECT_EQ(notes.join('|').toStdString(), "正在导出生产订单…");
}

TEST_F(OrdersTest, IdsThatNameOtherFoldersStayInsideTheExportFolder)
{
    Server().CannedBytes("/Order/exportProduceOrder", QByteArray("PK\x03\x04zip", 7));
    // Each dot and slash becomes an underscore: the six characters of "../../" give six
    // underscores before the x, and "a/b" becomes "a_b".
    const std::string boxes = Export("../../x", "a/b", "7");
    const QString work = QString::fromStdString(m_scratch.File("work"));
    const QStringList files = FilesUnder(QString::fromStdString(m_scratch.File("")));
    // Exactly one file must lie in the scratch folder. Had the id climbed two levels up from the
    // work folder, the file would be outside it and the count 0. Stopping here also protects the
    // indexing below.
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].startsWith(work + "/______x/")) << qPrintable(files[0]);
    EXPECT_TRUE(files[0].endsWith("/______x_a_b_7_ProduceOrder.xlsx")) << qPrintable(files[0]);
    EXPECT_EQ(
        boxes,
        ("Download Order Success\nSaved as " + QDir::toNativeSeparators(files[0])).toStdString());
}
} // namespace
