#pragma once

#include "kit/SwiperController.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

// The paging rules of Swiper: endless paging from page 10000 when looping,
// the child shown on a page, auto-play and stepping to the next page. The
// view reports where it is and settles; the state asks it to move.
class SwiperState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int count READ count WRITE setCount NOTIFY configChanged)
    Q_PROPERTY(bool loop READ loop WRITE setLoop NOTIFY configChanged)
    Q_PROPERTY(int interval READ interval WRITE setInterval NOTIFY configChanged)
    Q_PROPERTY(SwiperController *controller READ controller WRITE setController NOTIFY configChanged)
    Q_PROPERTY(bool shouldLoop READ shouldLoop NOTIFY configChanged)
    Q_PROPERTY(int initialPage READ initialPage NOTIFY configChanged)
    Q_PROPERTY(int pageCount READ pageCount NOTIFY configChanged)
    Q_PROPERTY(bool showsIndicator READ showsIndicator NOTIFY configChanged)
    Q_PROPERTY(double position READ position WRITE setPosition NOTIFY positionChanged)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)
    Q_PROPERTY(int timerPeriod READ timerPeriod NOTIFY timerChanged)
public:
    static constexpr int kLoopStart = 10000;
    // "Unbounded" for the view: far more pages than anyone swipes through.
    static constexpr int kLoopPages = 1000000;
    static constexpr int kStandardEase = -1;

    explicit SwiperState(QObject *parent = nullptr);
    ~SwiperState() override;

    int count() const { return m_count; }
    void setCount(int count);
    bool loop() const { return m_loop; }
    void setLoop(bool loop);
    int interval() const { return m_interval; }
    void setInterval(int interval);
    SwiperController *controller() const { return m_controller; }
    void setController(SwiperController *controller);

    bool shouldLoop() const { return m_loop && m_count >= 2; }
    int initialPage() const { return shouldLoop() ? kLoopStart : 0; }
    int pageCount() const { return shouldLoop() ? kLoopPages : m_count; }
    bool showsIndicator() const { return m_count >= 2; }
    double position() const { return m_position; }
    void setPosition(double position);
    int currentIndex() const { return m_currentIndex; }
    // 0 while auto-play is stopped.
    int timerPeriod() const { return m_timer.isActive() ? m_period : 0; }

    Q_INVOKABLE int childIndex(int page) const;
    // The view settled on a page.
    Q_INVOKABLE void settle(int page);
    // The control has started: install the operations, start auto-play.
    Q_INVOKABLE void begin();

    void startAutoPlay(int periodMs = 0);
    void stopAutoPlay();
    void gotoNext(int durationMs = 500, int curve = kStandardEase);
    // One auto-play step (the timer calls it).
    void tick();

Q_SIGNALS:
    void configChanged();
    void positionChanged();
    void currentIndexChanged();
    void timerChanged();
    // The index of each newly shown page.
    void indexShown(int index);
    // The view animates to a page.
    void moveTo(int page, int durationMs, int curve);

private:
    void installOperations();

    int m_count = 0;
    bool m_loop = false;
    int m_interval = 0;
    QPointer<SwiperController> m_controller;
    double m_position = 0;
    int m_currentIndex = 0;
    int m_period = 0;
    bool m_begun = false;
    QTimer m_timer;
};
