// The nodes screen's and the side menu's rules without a window: where the
// list scrolls to, which badges a node wears, how a long name is shortened,
// and the menu's entries.
#include "controllers/MenuController.h"
#include "controllers/NodeLook.h"
#include "controllers/NodesController.h"

#include <QFile>
#include <QFont>
#include <QFontMetricsF>

#include <gtest/gtest.h>

namespace {

QStringList labelsOf(const QVariantList &entries)
{
    QStringList labels;
    for (const QVariant &entry : entries) {
        const QVariantMap map = entry.toMap();
        labels.append(map.value("divider").toBool() ? QStringLiteral("-") : map.value("label").toString());
    }
    return labels;
}

} // namespace

TEST(NodesScroll, BringsTheCurrentNodeToTheMiddleWithoutPassingTheEnd)
{
    struct Case {
        int position;
        int count;
        double height;
        double offset;
    };
    // 8 tiles fit in 8 × 97 = 776 (and in anything up to 872).
    const Case cases[] = {
        {25, 30, 776, 1981},   // (25 − 4) × 97 − 56
        {28, 30, 800, 2078},   // 24 × 97 − 56 − (4 − 2) × 97
        {30, 30, 776, 2078},   // the last node: the end of the list, as at 28
        {5, 30, 776, 41},      // just past half a screen
        {4, 30, 776, 0},       // within the first half screen: no scroll
        {6, 8, 776, 0},        // the whole list fits
        {6, 9, 776, 41},       // one tile more than fits: scrolled to the end
    };
    for (const Case &c : cases)
        EXPECT_EQ(NodesController::scrollOffset(c.position, c.count, c.height), c.offset)
            << "position " << c.position << " of " << c.count << " in " << c.height;
}

TEST(NodeBadges, FollowTheTypeAndNewFlagInTheirOrder)
{
    const QString base = QStringLiteral("qrc:/assets/images/");
    auto names = [&](int type, int newFlag, bool dark) {
        QStringList list = NodeLook::badges(NodeType::of(type), newFlag, dark);
        for (QString &name : list)
            name = name.mid(base.size());
        return list;
    };
    EXPECT_EQ(names(0, 0, false), QStringList());
    EXPECT_EQ(names(0, 1, false), QStringList({"new_node.svg"}));
    EXPECT_EQ(names(1, 0, false), QStringList({"pro.svg"}));
    EXPECT_EQ(names(2, 1, false), QStringList({"new_node.svg", "hi_speed.svg", "pro.svg"}));
    EXPECT_EQ(names(3, 0, false), QStringList({"hi_speed.svg", "premium.svg"}));
    // Dark drawings for all but the new mark.
    EXPECT_EQ(names(2, 1, true), QStringList({"new_node.svg", "hi_speed_dark.svg", "pro_dark.svg"}));
    EXPECT_EQ(names(3, 1, true), QStringList({"new_node.svg", "hi_speed_dark.svg", "premium_dark.svg"}));
    // A newFlag other than 1 is not new.
    EXPECT_EQ(names(0, 2, false), QStringList());

    EXPECT_EQ(NodeLook::highSpeedMark(NodeType::of(0), false), QString());
    EXPECT_EQ(NodeLook::highSpeedMark(NodeType::of(1), true), QString());
    EXPECT_EQ(NodeLook::highSpeedMark(NodeType::of(2), false), base + QStringLiteral("hi_speed_inverse.svg"));
    EXPECT_EQ(NodeLook::highSpeedMark(NodeType::of(3), true), base + QStringLiteral("hi_speed_inverse_dark.svg"));
    // Every picture named exists among the assets.
    for (bool dark : {false, true})
        for (const QString &picture : NodeLook::badges(NodeType::Value::Premium, 1, dark)
                                          + NodeLook::badges(NodeType::Value::Pro, 0, dark)
                                          + QStringList{NodeLook::highSpeedMark(NodeType::Value::ProHighSpeed, dark)})
            EXPECT_TRUE(QFile::exists(picture.mid(3))) << picture.toStdString();
}

TEST(NodeName, IsShortenedInTheMiddleToFit)
{
    QFont font;
    font.setPixelSize(16);
    font.setBold(true);
    const QFontMetricsF metrics(font);
    const QString name = QStringLiteral("🚀 香港 Premium 專線 01 (Netflix, Disney+) 末尾");

    const double whole = metrics.horizontalAdvance(name);
    EXPECT_EQ(NodeLook::shortName(name, font, whole + 1), name);

    for (double width : {whole * 0.7, whole * 0.4, 60.0}) {
        const QString shortened = NodeLook::shortName(name, font, width);
        EXPECT_LE(metrics.horizontalAdvance(shortened), width) << shortened.toStdString();
        const qsizetype dots = shortened.indexOf(QStringLiteral("..."));
        ASSERT_GT(dots, 0) << shortened.toStdString();
        // Start and end of the real name, the start at least as long as the end.
        const QString start = shortened.left(dots);
        const QString end = shortened.mid(dots + 3);
        EXPECT_TRUE(name.startsWith(start));
        EXPECT_TRUE(name.endsWith(end));
        EXPECT_GE(start.size(), end.size());
        // Keeping one more character would not fit.
        const qsizetype kept = start.size() + end.size() + 1;
        const QString longer = name.left((kept + 1) / 2) + QStringLiteral("...") + name.right(kept / 2);
        EXPECT_GT(metrics.horizontalAdvance(longer), width) << longer.toStdString();
    }
    // Nothing fits: only the dots are left.
    EXPECT_EQ(NodeLook::shortName(name, font, 1), QStringLiteral("..."));
}

TEST(MenuEntries, KeepTheirOrderAndShowTheSiteOnlyWithAnAddress)
{
    const QStringList withSite = labelsOf(MenuController::entriesFor(QStringLiteral("http://127.0.0.1:9/download"), false));
    EXPECT_EQ(withSite, QStringList({"線路列表", "購買套餐", "-", "帳戶信息", "分享好友", "官方網站", "支援服務", "應用設置", "关于產品"}));
    const QStringList without = labelsOf(MenuController::entriesFor(QString(), false));
    EXPECT_EQ(without, QStringList({"線路列表", "購買套餐", "-", "帳戶信息", "分享好友", "支援服務", "應用設置", "关于產品"}));

    const QVariantList entries = MenuController::entriesFor(QStringLiteral("http://127.0.0.1:9/download"), true);
    QStringList links;
    for (const QVariant &entry : entries) {
        const QVariantMap map = entry.toMap();
        if (map.value("divider").toBool())
            continue;
        links.append(map.value("link").toString());
        // Only the product entry carries the new-version dot.
        EXPECT_EQ(map.value("isNew").toBool(), map.value("label").toString() == QStringLiteral("关于產品"));
        EXPECT_TRUE(QFile::exists(map.value("icon").toString().mid(3))) << map.value("icon").toString().toStdString();
    }
    EXPECT_EQ(links, QStringList({"tiro:///nodes", "tiro:///plans", "tiro:///personal", "tiro:///share",
                                  "http://127.0.0.1:9/download", "tiro:///support", "tiro:///settings", "tiro:///about"}));
    for (const QVariant &entry : MenuController::entriesFor(QString(), false))
        EXPECT_FALSE(entry.toMap().value("isNew").toBool());
}
