// An MT940 statement file: any bytes give
// statements or one sentence, never a crash; what reads is well-formed.
#include "services/bank/BankStatement.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    (void)tolmo::detectStatementFormat(bytes);
    const tolmo::StatementReadResult result = tolmo::readMt940(bytes);
    if (result.error.isEmpty()) {
        if (result.statements.isEmpty())
            __builtin_trap();
        for (const tolmo::BankStatement &statement : result.statements) {
            for (const tolmo::BankStatementLine &line : statement.lines) {
                if (line.amount.cents < 0)
                    __builtin_trap();
            }
        }
    }
    return 0;
}
