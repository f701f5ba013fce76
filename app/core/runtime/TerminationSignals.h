#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP (logout, kill, ^C, a closed terminal) as a Qt
// signal on the event loop, so that the process can end in order instead of
// being cut short. Caught while an object of this class lives; one at a time.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    // Gives the three signals their default action back.
    ~TerminationSignals() override;

    // How many have arrived.
    int count() const { return m_count; }

Q_SIGNALS:
    void received(int signal);

private:
    void readPending();

    QSocketNotifier *m_notifier = nullptr;
    int m_count = 0;
};
