/*
 * Checks the registry that holds one instance per type and runs the optional onInit() and
 * onClose() hooks. The registry is one object for the whole process, so each test clears it before
 * use. The hooked types write to a Log, whose order of lines shows when each hook and destructor
 * ran.
 */
#include "runtime/ServiceRegistry.h"

#include <gtest/gtest.h>

namespace {

// Must outlive the registered objects: they hold a reference to it and still write to it in their
// destructors.
struct Log {
    QStringList lines;
};

// Has neither hook, so it shows that the registry takes such types too.
struct Plain {
    int value = 0;
};

struct Hooked {
    explicit Hooked(Log &log, QString name) : log(log), name(std::move(name)) {}
    ~Hooked() { log.lines << name + QStringLiteral(" destroyed"); }
    void onInit() { log.lines << name + QStringLiteral(" init"); }
    void onClose() { log.lines << name + QStringLiteral(" close"); }
    Log &log;
    QString name;
};

// Behaves like its base, but being a type of its own it gets an entry beside that of Hooked.
struct Permanent : Hooked {
    using Hooked::Hooked;
};

} // namespace

TEST(Registry, PutFindRemoveWithHooks)
{
    auto &registry = ServiceRegistry::instance();
    registry.clear();
    Log log;

    EXPECT_EQ(registry.find<Plain>(), nullptr);
    EXPECT_THROW(registry.get<Plain>(), std::runtime_error);
    auto *plain = registry.put(std::make_unique<Plain>());
    plain->value = 5;
    EXPECT_EQ(registry.find<Plain>(), plain);

    // A second put keeps the instance that is registered.
    auto *again = registry.put(std::make_unique<Plain>());
    EXPECT_EQ(again, plain);
    EXPECT_EQ(registry.get<Plain>().value, 5);

    registry.put(std::make_unique<Hooked>(log, QStringLiteral("h")));
    EXPECT_EQ(log.lines, QStringList{QStringLiteral("h init")});
    EXPECT_TRUE(registry.remove<Hooked>());
    // onClose() runs while the object is still whole, and the destructor follows.
    EXPECT_EQ(log.lines, (QStringList{QStringLiteral("h init"), QStringLiteral("h close"), QStringLiteral("h destroyed")}));
    EXPECT_EQ(registry.find<Hooked>(), nullptr);
    EXPECT_FALSE(registry.remove<Hooked>());
    registry.clear();
}

TEST(Registry, PermanentEntriesSurviveRouteRemoval)
{
    auto &registry = ServiceRegistry::instance();
    registry.clear();
    Log log;
    registry.put(std::make_unique<Permanent>(log, QStringLiteral("p")), true);
    registry.put(std::make_unique<Hooked>(log, QStringLiteral("t")));
    EXPECT_TRUE(registry.isPermanent<Permanent>());

    // Without the force argument a permanent entry stays and the call answers false.
    EXPECT_FALSE(registry.remove<Permanent>());
    EXPECT_TRUE(registry.remove<Hooked>());
    ASSERT_NE(registry.find<Permanent>(), nullptr);

    EXPECT_TRUE(registry.remove<Permanent>(true));
    EXPECT_EQ(registry.find<Permanent>(), nullptr);
    EXPECT_TRUE(log.lines.contains(QStringLiteral("p close")));
}

TEST(Registry, ClearClosesNewestFirst)
{
    auto &registry = ServiceRegistry::instance();
    registry.clear();
    Log log;
    registry.put(std::make_unique<Permanent>(log, QStringLiteral("first")), true);
    registry.put(std::make_unique<Hooked>(log, QStringLiteral("second")));
    log.lines.clear();
    registry.clear();
    EXPECT_EQ(log.lines.indexOf(QStringLiteral("second close")), 0);
    // indexOf() gives -1 for a missing line, so this asks for the line to be there as well as to
    // come later.
    EXPECT_GT(log.lines.indexOf(QStringLiteral("first close")), 0);
    EXPECT_EQ(registry.size(), 0u);
}
