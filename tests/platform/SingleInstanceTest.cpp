#include "platform/SingleInstance.h"
#include "support/ConcurrentProcesses.h"
#include "support/TempPrefix.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <chrono>

#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

const QString kTitle = QStringLiteral("Dozizid");

TEST(SingleInstance, LockBelongsToThePrefix) {
    TempPrefix first;
    const SingleInstanceLock running(kTitle);
    ASSERT_FALSE(running.AlreadyRunning());
    EXPECT_TRUE(QFile::exists(first.Root() + "/Dozizid.lock"));
    EXPECT_TRUE(SingleInstanceLock(kTitle).AlreadyRunning());
    EXPECT_FALSE(SingleInstanceLock(QStringLiteral("Other")).AlreadyRunning());
    {
        // Another prefix (another user, another test) runs on its own.
        TempPrefix second;
        EXPECT_FALSE(SingleInstanceLock(kTitle).AlreadyRunning());
    }
    EXPECT_TRUE(SingleInstanceLock(kTitle).AlreadyRunning());
}

// A lock file this user cannot write (left by another user, or made read-only) neither stops
// the start nor switches the guard off. As root the check runs as the user nobody.
TEST(SingleInstance, LockFileThatIsNotWritableStillGuards) {
    TempPrefix prefix;
    const QByteArray lockFile = QFile::encodeName(prefix.Root() + "/Dozizid.lock");
    ASSERT_TRUE(QFile(QString::fromLocal8Bit(lockFile)).open(QIODevice::WriteOnly));
    ASSERT_EQ(::chmod(lockFile.constData(), 0444), 0);
    const bool asRoot = ::geteuid() == 0;
    if (asRoot) {
        ASSERT_EQ(::chown(QFile::encodeName(prefix.Root()).constData(), 65534, 65534), 0);
    }
    const auto startsAlone = [asRoot](bool expectRunning) {
        return RunInProcesses(
            1,
            [asRoot, expectRunning](int) {
                if (asRoot && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                    return false;
                return SingleInstanceLock(kTitle).AlreadyRunning() == expectRunning;
            },
            std::chrono::seconds(60));
    };
    EXPECT_TRUE(startsAlone(false));
    const SingleInstanceLock running(kTitle);
    ASSERT_FALSE(running.AlreadyRunning());
    EXPECT_TRUE(startsAlone(true));
}

} // namespace
