#pragma once

// Test classes of one folder share one program: each file registers its class
// here instead of defining main(), and the program runs the class named first
// on its command line with the rest of the arguments given to Qt Test.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTest>

#include <memory>

#ifdef QT_GUI_LIB
#include <QGuiApplication>
#endif

namespace tolmo::test {

struct RegisteredTest {
    const char *name;
    // Builds the application object the class runs in, as the file's own
    // main() did.
    std::unique_ptr<QCoreApplication> (*makeApplication)(int &argc, char **argv);
    // The class's static initMain(), if it has one, run before the application exists.
    void (*initMain)();
    QObject *(*makeTest)();
    const char *sourceFile;
};

bool registerTest(const RegisteredTest &test);

inline QElapsedTimer startedClock()
{
    QElapsedTimer clock;
    clock.start();
    return clock;
}

template <typename App, bool use96Dpi>
std::unique_ptr<QCoreApplication> makeTestApplication(int &argc, char **argv)
{
    auto app = std::make_unique<App>(argc, argv);
    if constexpr (use96Dpi)
        app->setAttribute(Qt::AA_Use96Dpi, true);
    return app;
}

} // namespace tolmo::test

// Qt Test's QTRY_ macros look at their condition again every 50 ms,
// counting the steps rather than the time: a window test waits for hundreds
// of conditions that hold a frame later and spent most of its time in those
// steps. Here they look every 10 ms, with the same timeouts kept by the clock.
#undef QTRY_LOOP_IMPL
#define QTRY_LOOP_IMPL(expr, timeoutValue, step)                                                             \
    if (!(expr)) {                                                                                           \
        QTest::qWait(0);                                                                                     \
    }                                                                                                        \
    int qt_test_i = 0;                                                                                       \
    for (QElapsedTimer qt_test_clock = ::tolmo::test::startedClock();                                        \
         qt_test_i < (timeoutValue) && !(QTest::runningTest() && QTest::currentTestFailed()) && !(expr);    \
         qt_test_i = int(qt_test_clock.elapsed())) {                                                         \
        QTest::qWait(step);                                                                                  \
    }

#undef QTRY_IMPL
#define QTRY_IMPL(expr, timeout)                                                                             \
    const int qt_test_step = 10;                                                                             \
    const int qt_test_timeoutValue = timeout;                                                                \
    { QTRY_LOOP_IMPL(expr, qt_test_timeoutValue, qt_test_step) }                                            \
    QTRY_TIMEOUT_DEBUG_IMPL(expr, qt_test_timeoutValue, qt_test_step)

#define BRINMARK_REGISTER_TEST(Class, App, use96Dpi)                                                          \
    [[maybe_unused]] static const bool brinmarkTestRegistered_##Class = ::tolmo::test::registerTest(          \
        {#Class, &::tolmo::test::makeTestApplication<App, use96Dpi>,                                          \
         &QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<Class>, []() -> QObject * { return new Class; }, \
         __FILE__});

// In place of QTEST_GUILESS_MAIN: a QCoreApplication.
#define BRINMARK_TEST(Class) BRINMARK_REGISTER_TEST(Class, QCoreApplication, true)

// In place of QTEST_MAIN: a QGuiApplication where the program links Qt GUI.
#ifdef QT_GUI_LIB
#define BRINMARK_GUI_TEST(Class) BRINMARK_REGISTER_TEST(Class, QGuiApplication, true)
// The window's own kind of application, at the screen's real resolution.
#define BRINMARK_WINDOW_TEST(Class) BRINMARK_REGISTER_TEST(Class, QGuiApplication, false)
#else
#define BRINMARK_GUI_TEST(Class) BRINMARK_REGISTER_TEST(Class, QCoreApplication, true)
#endif
