#pragma once

#include "HomeFixture.h"

#include "proxy/HttpProxy.h"
#include "runtime/ServiceRegistry.h"
#include "services/VpnService.h"
#include "support/DevStack.h"

#include <optional>

namespace test {

// The application against development services of its own, connecting
// through the shipped client under a name of this run's own, so that
// clearing leftovers touches nothing else. A suite starts the services in
// its SetUpTestSuite with startServices().
class ConnectingAppFixture : public AppFixture {
protected:
    static void startServices(const QString &serverName, const QString &clientPrefix)
    {
        ASSERT_TRUE(server.start(serverName)) << server.output().toStdString();
        resources = makeClientResources(QStringLiteral("resources"), clientPrefix);
        ASSERT_TRUE(resources);
    }
    static void TearDownTestSuite() { server.stop(); }

    void SetUp() override
    {
        server.useFromThisProcess();
        AppFixture::SetUp();
        // What the host would answer for its resource folder.
        if (HttpProxy *proxy = VpnService::instance().httpProxy(); proxy && resources) {
            proxy->setClientName(resources->clientName);
            proxy->setResourcePath(resources->dir);
        }
    }
    void TearDown() override
    {
        if (auto *vpn = ServiceRegistry::instance().find<VpnService>(); vpn && !vpn->isStopped())
            await(vpn->disconnect());
        AppFixture::TearDown();
    }

    static inline DevServices server;
    static inline std::optional<ClientResources> resources;
};

} // namespace test
