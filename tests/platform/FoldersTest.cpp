#include "Folders.h"
#include "TempConfigHome.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace tessaly;

TEST(Folders, TheDesktopIsTheHomeFolderWhenThereIsNone) {
    // The default page goes to the desktop; a home without a desktop folder
    // must not give a default that cannot be written.
    TempConfigHome home;
    ASSERT_TRUE(home.Valid());
    const std::string root =
        QDir(QString::fromStdString(home.Path())).canonicalPath().toStdString();
    EXPECT_EQ(QDir(QString::fromStdString(DesktopFolder())).canonicalPath().toStdString(), root);
    ASSERT_TRUE(QDir(QString::fromStdString(home.Path())).mkdir("Desktop"));
    EXPECT_EQ(QDir(QString::fromStdString(DesktopFolder())).canonicalPath().toStdString(),
              root + "/Desktop");
}
