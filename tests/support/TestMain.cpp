#include "BrinmarkTest.h"

#include <QByteArrayList>
#include <QMetaMethod>

#include <cstdio>
#include <cstring>
#include <vector>

namespace tolmo::test {

namespace {

std::vector<RegisteredTest> &registeredTests()
{
    static std::vector<RegisteredTest> tests;
    return tests;
}

// The test functions of `test` but those named in `except`, in the order
// Qt Test runs them: a long class runs as several CTest tests, each taking
// some of its functions, and the first one takes the rest.
QByteArrayList functionsExcept(const QObject &test, const QByteArrayList &except)
{
    static const QByteArrayList special{"initTestCase", "cleanupTestCase", "init", "cleanup"};
    QByteArrayList functions;
    const QMetaObject *meta = test.metaObject();
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        const QByteArray name = method.name();
        if (method.methodType() != QMetaMethod::Slot || method.access() != QMetaMethod::Private
            || method.parameterCount() != 0 || name.endsWith("_data") || special.contains(name))
            continue;
        if (!except.contains(name))
            functions << name;
    }
    return functions;
}

} // namespace

bool registerTest(const RegisteredTest &test)
{
    registeredTests().push_back(test);
    return true;
}

} // namespace tolmo::test

// Usage: <program> <TestClass> [--except f1,f2...] [Qt Test arguments...]
int main(int argc, char *argv[])
{
    using tolmo::test::RegisteredTest;
    const auto &tests = tolmo::test::registeredTests();
    const RegisteredTest *test = nullptr;
    if (argc > 1) {
        for (const RegisteredTest &candidate : tests) {
            if (std::strcmp(candidate.name, argv[1]) == 0)
                test = &candidate;
        }
    }
    // A test that starts its own program again (to probe a screen in a
    // fresh process, say) names only test functions: the class is the one
    // its parent ran.
    bool classNamed = test != nullptr;
    if (!test && qEnvironmentVariableIsSet("BRINMARK_TEST_CLASS")) {
        const QByteArray inherited = qgetenv("BRINMARK_TEST_CLASS");
        for (const RegisteredTest &candidate : tests) {
            if (inherited == candidate.name)
                test = &candidate;
        }
    }
    if (!test) {
        std::fprintf(stderr, "usage: %s <test class> [Qt Test arguments]\ntest classes:\n", argc > 0 ? argv[0] : "test");
        for (const RegisteredTest &candidate : tests)
            std::fprintf(stderr, "  %s\n", candidate.name);
        return 2;
    }
    // The class name is ours; Qt Test sees the program name and what follows.
    if (classNamed) {
        for (int i = 1; i + 1 < argc; ++i)
            argv[i] = argv[i + 1];
        --argc;
        argv[argc] = nullptr;
    }
    qputenv("BRINMARK_TEST_CLASS", test->name);

    QByteArrayList except;
    if (argc > 2 && std::strcmp(argv[1], "--except") == 0) {
        except = QByteArray(argv[2]).split(',');
        for (int i = 1; i + 2 < argc; ++i)
            argv[i] = argv[i + 2];
        argc -= 2;
        argv[argc] = nullptr;
    }

    test->initMain();
    std::unique_ptr<QCoreApplication> app = test->makeApplication(argc, argv);
    std::unique_ptr<QObject> object(test->makeTest());
    // Qt Test gets its own copy of the arguments: the application keeps
    // the ones it was made with.
    QByteArrayList chosen;
    std::vector<char *> arguments(argv, argv + argc);
    if (!except.isEmpty()) {
        chosen = tolmo::test::functionsExcept(*object, except);
        for (QByteArray &function : chosen)
            arguments.push_back(function.data());
    }
    const int testArgc = int(arguments.size());
    arguments.push_back(nullptr);
    // The file name the compiler saw is relative to the folder it ran in;
    // QFINDTESTDATA looks for a test's data beside its source.
    QTest::setMainSourcePath(test->sourceFile, BRINMARK_COMPILER_DIR);
    const int result = QTest::qExec(object.get(), testArgc, arguments.data());
    object.reset();
    return result;
}
