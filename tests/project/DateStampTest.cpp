/*
 * Tests of the date-stamp helpers. ZoneOffsetText turns an offset in seconds into a signed
 * hours:minutes text. W3CDateTime prints a local time with the UTC offset in force at that
 * instant. FileDateTime reads a file's modification time. Each zone case runs inside a ZoneScope
 * for the named zone, so the expected offsets hold wherever the tests run.
 */
#include "DateStamp.h"
#include "ZoneScope.h"

#include <QTemporaryFile>
#include <QTimeZone>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace tessaly;

TEST(DateStamp, ZoneOffsetTextForOffsets) {
    struct Case {
        int Seconds;
        const char* Text;
    };
    // For example, 5*3600+1800 = 19800 seconds gives "+05:30". The minus applies to the whole
    // offset, so -12600 gives "-03:30", not "-03:-30".
    for (auto c : {Case{0, "+00:00"}, Case{-5 * 3600, "-05:00"}, Case{5 * 3600 + 1800, "+05:30"},
                   Case{-(3 * 3600 + 1800), "-03:30"}, Case{14 * 3600, "+14:00"}})
        EXPECT_EQ(ZoneOffsetText(c.Seconds), c.Text) << c.Seconds;
}

TEST(DateStamp, StampCarriesTheOffsetInForceAtItsOwnMoment) {
    struct Case {
        const char* Tz;
        QDate Date;
        const char* Want;
    };
    const Case cases[] = {
        {"UTC", {2024, 7, 1}, "2024-07-01T09:05:03+00:00"},
        {"America/New_York", {2024, 1, 15}, "2024-01-15T09:05:03-05:00"},
        // Summer time: the stamp names the real instant, so it carries -04:00.
        {"America/New_York", {2024, 7, 1}, "2024-07-01T09:05:03-04:00"},
        {"Asia/Kolkata", {2024, 7, 1}, "2024-07-01T09:05:03+05:30"},
        {"Europe/Berlin", {2024, 12, 24}, "2024-12-24T09:05:03+01:00"},
    };
    for (const auto& c : cases) {
        ZoneScope zone(c.Tz);
        // The same wall-clock time is given on different dates, so only the offset in the output
        // changes with summer time.
        QDateTime local(c.Date, QTime(9, 5, 3), Qt::LocalTime);
        EXPECT_EQ(W3CDateTime(local), c.Want) << c.Tz;
    }
}

TEST(DateStamp, FileDateTimeReadsTheModificationTime) {
    ZoneScope zone("UTC");
    QTemporaryFile f;
    ASSERT_TRUE(f.open());
    // Access and modification times are both set. With flags 0, utimensat follows the name as
    // given.
    struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, f.fileName().toUtf8().constData(), times, 0), 0);
    EXPECT_EQ(W3CDateTime(FileDateTime(f.fileName().toStdString())), "2023-11-14T22:13:20+00:00");

    QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    // For a missing file the result is no earlier than one second before the call, so it behaves
    // like the current time.
    EXPECT_GE(FileDateTime("/no/such/file"), before);
}
