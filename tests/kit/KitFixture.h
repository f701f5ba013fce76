#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <gtest/gtest.h>

class QQuickItem;
class QQuickWindow;

// Starts the application as the host would (settings, session, root view)
// and shows kit screens through routes.
class Kit : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Pushes a route and returns its screen once it is on top.
    QQuickItem *open(const QString &route, const QVariantMap &arguments = {});
    // The gallery part ("form", "loader" …) and its page.
    QQuickItem *openGalleryPart(const QString &part);
    static QQuickWindow *window();
    static QString route();

    // The first descendant of root with that objectName.
    template <class T = QQuickItem>
    static T *find(QObject *root, const QString &name)
    {
        return root ? root->findChild<T *>(name) : nullptr;
    }
    // Creates a QML component from source text, importing the kit, with the
    // screen's content item as visual parent.
    QObject *make(const QByteArray &qml);
    // The navigation stack (a StackView).
    static QQuickItem *stackView();
    // Waits until the stack stands still and the window is laid out.
    static bool waitUntilSettled();
    // Waits until no loader under root waits for its value.
    static bool waitUntilLoaded(QObject *root);
    // Whether any animation under root runs.
    static bool animating(QObject *root);
    // A left click in the middle of an item, once the window is laid out.
    static void click(QQuickItem *item);
};
