/*
 * Runs all tests inside a temporary world, with a Qt core application.
 */
#include "TemporaryWorld.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    auto world = SetUpTemporaryWorld();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
