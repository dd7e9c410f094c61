#pragma once

#include <QPalette>
#include <QString>

#include "testing/test_environment.h"
#include "ui/style.h"

namespace views_testing {

// Motion off while it lives: views show their end state at once.
class NoMotion final {
public:
    NoMotion();
    ~NoMotion();
    NoMotion(const NoMotion&) = delete;
    NoMotion& operator=(const NoMotion&) = delete;

private:
    ui::Style saved_;
};

QPalette lightPalette();
QPalette darkPalette();

// Colleagues on the network and a phone book that knows some of them, for the picker:
// the member is +91 98000 00001; the book names +91 98000 00002..6.
struct Colleagues {
    QString me;
    QString asha, vikram, meera, rahul, noBook;
    QString withPhoto;
};
Colleagues seedColleagues(testing_support::TestEnvironment& t, const QString& avatarUrl = {});

}  // namespace views_testing
