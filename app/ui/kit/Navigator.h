#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

class QQmlEngine;
class QJSEngine;

// What a route name opens, as the application's route table says: the
// screen and what closing the route undoes.
struct OpenedRoute {
    QString name;              // the route's name on the stack
    QString file;              // the screen in the module ("pages/HomePage.qml")
    QVariantMap properties;    // given to the screen
    std::vector<std::function<void()>> removeControllers;
};

// The application's navigation stack: screens pushed by route name, and
// dialogs opened as routes on top of them. Which screen a name opens, and
// which controllers it registers, comes from the route opener.
class Navigator : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString currentRouteName READ currentRouteName NOTIFY stackChanged)
    Q_PROPERTY(int depth READ depth NOTIFY stackChanged)
public:
    using RouteOpener = std::function<OpenedRoute(const QString &name, const QVariantMap &arguments)>;

    struct Entry {
        QString name;
        bool dialog = false;
        QPointer<QObject> object;       // the screen item or the dialog popup
        std::vector<std::function<void()>> removeControllers;
        std::function<void(const QVariant &)> onClosed;  // dialogs and awaited screens
    };

    static Navigator &instance();
    static Navigator *create(QQmlEngine *, QJSEngine *);

    // Given by the root view before the first push; called once the
    // replaced routes (if any) are closed.
    void setRouteOpener(RouteOpener opener);
    // Called by the root view once it exists.
    void attach(QQmlEngine *engine, QQuickWindow *window, QObject *stackView);
    void detach();
    bool hasWindow() const { return m_window != nullptr; }
    double windowWidth() const;
    QQmlEngine *engine() const { return m_engine; }
    QQuickWindow *window() const { return m_window; }
    // Shows the window (hidden to the tray or behind others) in front.
    void showWindow();

    Q_INVOKABLE void pushNamed(const QString &name, const QVariantMap &arguments = {});
    // Pushes a route and completes with the value its screen is closed with
    // (an invalid QVariant when it goes otherwise).
    QCoro::Task<QVariant> pushForResult(QString name, QVariantMap arguments);
    // Replaces the whole stack: nothing to go back to.
    Q_INVOKABLE void replaceAll(const QString &name, const QVariantMap &arguments = {});
    // Builds a route's screen ahead of its push (while the start-up screen
    // holds), once the window has drawn its next frame so that the screen
    // on show is not held up. The next push of that route with those
    // arguments shows it as built; any other push drops it.
    void prepare(const QString &name, const QVariantMap &arguments = {});
    // The screen built ahead, once built (for tests).
    QObject *preparedPage() const { return m_prepared ? m_prepared->page.data() : nullptr; }
    // Closes the top route (a dialog with that result).
    Q_INVOKABLE void back(const QVariant &result = {});
    // Closes routes from the top until stop(top) holds or the stack is empty.
    void popUntil(const std::function<bool(const Entry &)> &stop);

    QString currentRouteName() const;
    bool isCurrentDialog() const;
    int depth() const { return int(m_stack.size()); }
    const std::vector<Entry> &stack() const { return m_stack; }

    // Opens a created popup as a dialog route; completes with the value it was
    // closed with (an invalid QVariant when closed otherwise).
    QCoro::Task<QVariant> openDialog(QString name, QObject *popup, bool dismissible);
    // Closes that dialog's route, wherever it is on the stack, with a value.
    void closeDialog(QObject *popup, const QVariant &result);
    // Closes the route of that screen or dialog, wherever it is on the stack.
    Q_INVOKABLE void closeRoute(QObject *object, const QVariant &result = {});

    // Creates an object from one of the module's QML files ("kit/AlertDialog.qml"),
    // setting the given properties where the object has them.
    QObject *createFromQml(const QString &file, const QVariantMap &properties, QObject *parent = nullptr);
    // The address of one of the module's QML files.
    static QUrl qmlUrl(const QString &file);

Q_SIGNALS:
    void stackChanged();

private Q_SLOTS:
    void flushRetired();
    void releaseMemory();

private:
    // One instance only (QML would build its own from a public constructor).
    friend class ServiceRegistry;
    Navigator() = default;

    void pushRoute(const QString &name, const QVariantMap &arguments, bool replace,
                   std::function<void(const QVariant &)> onClosed = {});
    void closeEntry(std::size_t index, const QVariant &result);
    void retire(QObject *page);
    void buildPrepared();
    void dropPrepared();

    // A screen built ahead: requested, then built (route and page set).
    struct Prepared {
        QString name;
        QVariantMap arguments;
        std::optional<OpenedRoute> route;
        QPointer<QObject> page;
    };

    RouteOpener m_opener;
    QQmlEngine *m_engine = nullptr;
    QPointer<QQuickWindow> m_window;
    QPointer<QObject> m_stackView;
    std::vector<Entry> m_stack;
    std::vector<QPointer<QObject>> m_retired;
    bool m_releaseQueued = false;
    std::optional<Prepared> m_prepared;
};
