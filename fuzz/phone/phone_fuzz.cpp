// Typed and imported phone numbers: normalised to "+" and digits, or the trimmed input when
// it holds no usable digits.
#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdint>

#include "backend/local/local_backend.h"
#include "base/environment.h"
#include "core/phone/phone_normalizer.h"
#include "fuzz_input.h"
#include "platform/fake_services.h"

namespace {

bool plusAndDigits(const QString& s) {
    if (s.size() < 2 || s.at(0) != u'+') return false;
    for (qsizetype i = 1; i < s.size(); ++i) {
        if (s.at(i) < u'0' || s.at(i) > u'9') return false;
    }
    return true;
}

QCoro::Task<> normalizeInto(QString input, QString* out) {
    *out = co_await PhoneNormalizer::normalize(input);
}

// Kept to the end of the process (the store's registry is gone before statics would be).
QCoreApplication* app = nullptr;
QTemporaryDir* dir = nullptr;
base::Environment* env = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    app = new QCoreApplication(*argc, *argv);
    dir = new QTemporaryDir;
    env = new base::Environment;
    platform::installFakeServices(*env);
    // Nobody is signed in: the default calling code applies, with no read of the store.
    env->provide<backend::Backend>(std::make_shared<backend::local::LocalBackend>(
        dir->path(), backend::local::LocalBackend::Options{}));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString input = fuzz_input::text(data, size);
    QString normalized;
    auto task = normalizeInto(input, &normalized);
    if (!task.isReady()) fuzz_input::fail("normalize suspended", input);
    if (normalized != input.trimmed() && !plusAndDigits(normalized))
        fuzz_input::fail("normalized", normalized);
    return 0;
}
