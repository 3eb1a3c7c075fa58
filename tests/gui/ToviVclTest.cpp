// The pause that keeps windows alive and the installed-font check.
#include "services/uToviVcl.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

TEST(ToviVcl, DelayDispatchesEventsForItsWholeTimeAndZeroReturnsAtOnce) {
    TToviVcl vcl;
    bool fired = false;
    // A zero-time single shot is only queued. Delay(0) returns without processing events, so it
    // has not fired.
    QTimer::singleShot(0, [&fired] { fired = true; });
    vcl.Delay(0);
    EXPECT_FALSE(fired) << "a zero pause dispatches nothing";

    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
    // A 20 ms tick over 300 ms would give about 15 ticks. Requiring 5 leaves room for coarse
    // timers.
    tick.start(20);
    QElapsedTimer clock;
    clock.start();
    vcl.Delay(300);
    const qint64 elapsed = clock.elapsed();
    EXPECT_TRUE(fired);
    EXPECT_GE(elapsed, 290);
    EXPECT_LT(elapsed, 2000);
    EXPECT_GE(ticks, 5) << "timers run during the pause";
}

TEST(ToviVcl, SchriftExistComparesInstalledFamiliesWithoutCase) {
    const TToviVcl vcl;
    // DejaVu Sans is what the project installs for its windows.
    EXPECT_TRUE(vcl.SchriftExist(QStringLiteral("DejaVu Sans")));
    EXPECT_TRUE(vcl.SchriftExist(QStringLiteral("dejavu SANS")));
    // A family must match as a whole name, ignoring case, not as a prefix. An empty name matches
    // nothing.
    EXPECT_FALSE(vcl.SchriftExist(QStringLiteral("DejaVu")));
    EXPECT_FALSE(vcl.SchriftExist(QString()));
}
