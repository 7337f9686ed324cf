// Production orders and common items against the stand-in: the reply parsers' edge cases,
// the order submission stopping at a refusal, and the spreadsheet export (the file name,
// refused bodies, and ids that would leave the export folder).
#include "RestTestSupport.h"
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
#include <QTranslator>
#include <gtest/gtest.h>

using namespace test_framework;

namespace
{
mVRestfulApi& Api()
{
    return *mVRestfulApi::GetInstance();
}

TEST(OrderReplies, CommonItemValueAsStringReadsAsZero)
{
    const auto items = ParseCommonItem(
        R"({"resultCode":200,"data":[{"itemName":"Füße","itemValue":-4},{"itemName":"b","itemValue":"3"}]})");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0], (std::map<std::string, std::string>{{"-4", "Füße"}}));
    EXPECT_EQ(items[1], (std::map<std::string, std::string>{{"0", "b"}}));
    EXPECT_TRUE(ParseCommonItem(R"({"resultCode":401,"data":[]})").empty());
    EXPECT_TRUE(ParseCommonItem("not json").empty());
}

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

class OrdersTest : public StandInSuite
{
protected:
    void SetUp() override
    {
        StandInSuite::SetUp();
        mVSystemConfig::GetInstance()->SetWorkDir(QString::fromStdString(m_scratch.File("work")));
    }

    int Posts(const QString& path) const
    {
        int count = 0;
        for (const QJsonValue& request : Server().Requests())
            count += request.toObject().value("path").toString() == path;
        return count;
    }

    QStringList FilesUnder(const QString& folder) const
    {
        QStringList files;
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        return files;
    }

    // Runs the export and answers its message box; the box's text.
    QStringList Export(const QString& id, const QString& name, const QString& order)
    {
        ModalAnswerer answer({PressButton(QMessageBox::Ok)});
        Api().DownloadProductionOrder(id, name, order);
        return answer.Texts();
    }

    test_common::ScratchDir m_scratch;
};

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
    EXPECT_EQ(Posts("/Order/createProduceOrder"), 2);
    Server().Reset();
    EXPECT_TRUE(Api().SubmitOrderList({}));
    EXPECT_EQ(Posts("/Order/createProduceOrder"), 0);
    EXPECT_TRUE(Api().SubmitOrderList({good}));
    const QJsonArray requests = Server().Requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_TRUE(BodyOf(requests[0].toObject()).contains("\n")) << "indented JSON";
}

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
    EXPECT_EQ(items[0].at("2"), "MBT");
}

TEST_F(OrdersTest, ExportWritesTheSpreadsheetInTheDatedFolder)
{
    const QByteArray xlsx = QByteArray("PK\x03\x04", 4) + QByteArray(100, 'x');
    Server().CannedBytes("/Order/exportProduceOrder", xlsx);
    EXPECT_EQ(Export("1001", "Li", "77"), QStringList{"Download Order Success"});
    const QString expected = QStringLiteral("%1/1001/%2/1001_Li_77_ProduceOrder.xlsx")
                                 .arg(QString::fromStdString(m_scratch.File("work")),
                                      QDate::currentDate().toString("yyyy-MM-dd"));
    QFile file(expected);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(expected);
    EXPECT_EQ(file.readAll(), xlsx);
}

TEST_F(OrdersTest, ErrorBodiesGiveTheWarningAndNoFile)
{
    for (const QByteArray& body :
         {QByteArray(R"({"resultCode":500,"message":"no"})"), QByteArray()})
    {
        Server().CannedBytes("/Order/exportProduceOrder", body);
        EXPECT_EQ(Export("1001", "Li", "77"), QStringList{"Download Order Failed"});
        EXPECT_TRUE(FilesUnder(QString::fromStdString(m_scratch.File("work"))).isEmpty());
    }
}

// With the library's catalogue, the export's note and both its boxes are Chinese.
TEST_F(OrdersTest, ExportSpeaksTheCataloguesLanguage)
{
    QTranslator catalogue;
    ASSERT_TRUE(catalogue.load(QStringLiteral(":/translations/MolvexAssembly_zh_CN.qm")));
    QCoreApplication::installTranslator(&catalogue);
    QStringList notes;
    QObject listening;
    mVCallOff::OnUserWaitsChanged(&listening,
                                  [&notes]
                                  {
                                      if (!mVCallOff::LatestWait().isEmpty())
                                          notes << mVCallOff::LatestWait();
                                  });
    Server().CannedBytes("/Order/exportProduceOrder", QByteArray("PK\x03\x04zip", 7));
    EXPECT_EQ(Export("1001", "Li", "77").join('|').toStdString(), "订单下载成功");
    Server().CannedBytes("/Order/exportProduceOrder", QByteArray());
    EXPECT_EQ(Export("1001", "Li", "78").join('|').toStdString(), "订单下载失败");
    notes.removeDuplicates();
    EXPECT_EQ(notes.join('|').toStdString(), "正在导出生产订单…");
}

TEST_F(OrdersTest, IdsThatNameOtherFoldersStayInsideTheExportFolder)
{
    Server().CannedBytes("/Order/exportProduceOrder", QByteArray("PK\x03\x04zip", 7));
    EXPECT_EQ(Export("../../x", "a/b", "7"), QStringList{"Download Order Success"});
    const QString work = QString::fromStdString(m_scratch.File("work"));
    const QStringList files = FilesUnder(QString::fromStdString(m_scratch.File("")));
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].startsWith(work + "/______x/")) << qPrintable(files[0]);
    EXPECT_TRUE(files[0].endsWith("/______x_a_b_7_ProduceOrder.xlsx")) << qPrintable(files[0]);
    // Nothing is left of a text but replaced characters: an empty part fails.
    EXPECT_EQ(Export("", "Li", "7"), QStringList{"Download Order Failed"});
    mVSystemConfig::GetInstance()->SetWorkDir(QString());
    EXPECT_EQ(Export("1001", "Li", "7"), QStringList{"Download Order Failed"});
}
} // namespace
