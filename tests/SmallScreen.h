#pragma once

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <vector>

namespace qvntest {

/// Runs the test class `Test` on a single 640 x 480 screen whose windows have frames (the
/// offscreen platform, told so by a screen file): the main of a test program.
template<typename Test>
int runOnSmallScreen(int argc, char **argv)
{
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return 2;
    file.write(R"({"windowFrameMargins": true,
                  "screens": [{"name": "small", "x": 0, "y": 0, "width": 640, "height": 480,
                               "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    QByteArray platform = "offscreen:configfile=" + config.toLocal8Bit();
    std::vector<char *> args(argv, argv + argc);
    char platformOption[] = "-platform";
    args.push_back(platformOption);
    args.push_back(platform.data());
    int count = int(args.size());
    args.push_back(nullptr);
    QApplication app(count, args.data());
    Test test;
    return QTest::qExec(&test, count, args.data());
}

} // namespace qvntest
