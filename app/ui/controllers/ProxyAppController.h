#pragma once

#include "models/ProxyApp.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

// The per-application proxy list and its file "appFilter.list" (one line per
// filtered application). Nothing fills the list on this platform.
class ProxyAppController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("registered by the per-application route")
    Q_PROPERTY(QVariantList apps READ appsVariant NOTIFY changed)
    Q_PROPERTY(bool allFlag READ allFlag NOTIFY changed)
    Q_PROPERTY(bool uniformFlag READ uniformFlag NOTIFY changed)
    Q_PROPERTY(bool leaving READ leaving NOTIFY changed)
public:
    static constexpr char kFileName[] = "appFilter.list";

    explicit ProxyAppController(QObject *parent = nullptr);

    static ProxyAppController *find();
    static QString filePath();

    const QList<ProxyApp> &list() const { return m_list; }
    QVariantList appsVariant() const;
    bool allFlag() const { return m_allFlag; }
    bool uniformFlag() const { return m_uniformFlag; }
    bool leaving() const { return m_leaving; }
    const QSet<int> &changedEntries() const { return m_changed; }

    // Fills nothing here: false.
    Q_INVOKABLE bool load();
    // Where a list comes from on platforms that have one (and tests).
    void setList(QList<ProxyApp> list);

    Q_INVOKABLE void changeAllFilter();
    Q_INVOKABLE void _switchFilter(int index);
    Q_INVOKABLE void _checkFilter();
    // Writes the file unless onlyIfChanged and nothing changed; true when written.
    QCoro::Task<bool> writeConfig(bool onlyIfChanged);

    // Leaving the screen: saves a changed list and rebuilds a live
    // connection, then asks to close.
    Q_INVOKABLE void leave();

Q_SIGNALS:
    void changed();
    void closeRequested();

private:
    static QCoro::Task<void> leaveAndClose(QPointer<ProxyAppController> self);

    QList<ProxyApp> m_list;
    QSet<int> m_changed;
    bool m_allFlag = false;
    bool m_uniformFlag = true;
    bool m_leaving = false;
};
