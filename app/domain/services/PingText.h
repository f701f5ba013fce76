#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <QCoro/QCoroTask>

// What a node tile shows beside a node: its latency in colour, measured
// through the latency cache when the tile appears and every 15 seconds while
// it stays (the object lives as long as the tile).
class PingText : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY nodeChanged)
    Q_PROPERTY(int port READ port WRITE setPort NOTIFY nodeChanged)
    Q_PROPERTY(int value READ value NOTIFY valueChanged)
    Q_PROPERTY(QString text READ text NOTIFY valueChanged)
    Q_PROPERTY(QString color READ color NOTIFY valueChanged)
public:
    static constexpr int kRefreshMillis = 15000;
    static constexpr int kFontSize = 12;

    explicit PingText(QObject *parent = nullptr);

    // " 超時" below 0, nothing at 0, else " <n> ms".
    static QString textFor(int value);
    // Red below 0 and from 600, transparent at 0, green below 300, else orange.
    static QString colorFor(int value);

    QString address() const { return m_address; }
    void setAddress(const QString &address);
    int port() const { return m_port; }
    void setPort(int port);
    int value() const { return m_value; }
    QString text() const { return textFor(m_value); }
    QString color() const { return colorFor(m_value); }

Q_SIGNALS:
    void nodeChanged();
    void valueChanged();

private:
    void nodeSet();
    void setValue(int value);
    static QCoro::Task<void> _update(QPointer<PingText> self);

    QString m_address;
    int m_port = 0;
    int m_value = 0;
    // Changes with every node shown, so a late probe result of an earlier node is dropped.
    quint64 m_nodeSerial = 0;
    bool m_started = false;
    QTimer m_timer;
};
