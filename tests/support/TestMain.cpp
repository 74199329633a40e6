#include "BrinmarkTest.h"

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

} // namespace

bool registerTest(const RegisteredTest &test)
{
    registeredTests().push_back(test);
    return true;
}

} // namespace tolmo::test

// Usage: <program> <TestClass> [Qt Test arguments...]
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

    test->initMain();
    std::unique_ptr<QCoreApplication> app = test->makeApplication(argc, argv);
    std::unique_ptr<QObject> object(test->makeTest());
    // The file name the compiler saw is relative to the folder it ran in;
    // QFINDTESTDATA looks for a test's data beside its source.
    QTest::setMainSourcePath(test->sourceFile, BRINMARK_COMPILER_DIR);
    const int result = QTest::qExec(object.get(), argc, argv);
    object.reset();
    return result;
}
