/*
 * Builds the world the view tests share: a style without transitions, a light and a dark palette,
 * and a small network of colleagues with a phone book. Seeding signs the member in first, then
 * writes a profile and a username entry per person, and finally grants contacts access and fills
 * the device's book. One colleague stays out of the book so that lookups beyond it can be tested.
 */
#include "core_views/views_fixture.h"

#include "backend/firestore.h"
#include "backend/local/local_backend.h"
#include "backend/local/local_firestore.h"
#include "testing/wait.h"

namespace views_testing {

// The style in force is copied before it is changed and put back on destruction. Nested instances
// therefore have to end in reverse order, or an older style would be restored too early.
NoMotion::NoMotion() : saved_(ui::Style::current()) {
    ui::Style style = saved_;
    style.transitionMs = 0;
    ui::Style::setCurrent(style);
}

NoMotion::~NoMotion() {
    ui::Style::setCurrent(saved_);
}

QPalette lightPalette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(0xF0, 0xF2, 0xF5));
    p.setColor(QPalette::WindowText, QColor(0x11, 0x1B, 0x21));
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, QColor(0xF5, 0xF6, 0xF6));
    p.setColor(QPalette::Text, QColor(0x11, 0x1B, 0x21));
    p.setColor(QPalette::PlaceholderText, QColor(0x66, 0x77, 0x81));
    p.setColor(QPalette::Button, Qt::white);
    p.setColor(QPalette::ButtonText, QColor(0x11, 0x1B, 0x21));
    // The brand colour is read from the current style when the palette is built; a palette made
    // earlier does not follow a later style change.
    p.setColor(QPalette::Highlight, ui::Style::current().brand);
    p.setColor(QPalette::HighlightedText, Qt::white);
    return p;
}

QPalette darkPalette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x0B, 0x14, 0x1A));
    p.setColor(QPalette::WindowText, QColor(0xE9, 0xED, 0xEF));
    p.setColor(QPalette::Base, QColor(0x11, 0x1B, 0x21));
    p.setColor(QPalette::AlternateBase, QColor(0x20, 0x2C, 0x33));
    p.setColor(QPalette::Text, QColor(0xE9, 0xED, 0xEF));
    p.setColor(QPalette::PlaceholderText, QColor(0x8D, 0x9D, 0xA6));
    p.setColor(QPalette::Button, QColor(0x1F, 0x2C, 0x33));
    p.setColor(QPalette::ButtonText, QColor(0xE9, 0xED, 0xEF));
    p.setColor(QPalette::Highlight, ui::Style::current().brand);
    p.setColor(QPalette::HighlightedText, Qt::white);
    return p;
}

namespace {

// Writes the profile, then the entry under usernames that leads from a username to its uid. An
// empty avatar address leaves the field out instead of storing an empty one, and an empty username
// writes no entry.
QString user(testing_support::TestEnvironment& t, const QString& uid, const QString& phone,
             const QString& name, const QString& username, const QString& avatarUrl = {}) {
    backend::Fields data{{QStringLiteral("phoneE164"), phone},
                         {QStringLiteral("displayName"), name},
                         {QStringLiteral("username"), username},
                         {QStringLiteral("verified"), true}};
    if (!avatarUrl.isEmpty()) data.insert(QStringLiteral("avatarUrl"), avatarUrl);
    testing_support::await(t.admin().doc(QStringLiteral("users/") + uid).set(data));
    if (!username.isEmpty()) {
        const backend::Fields owner{{QStringLiteral("uid"), uid}};
        testing_support::await(t.admin().doc(QStringLiteral("usernames/") + username).set(owner));
    }
    return uid;
}

}  // namespace

Colleagues seedColleagues(testing_support::TestEnvironment& t, const QString& avatarUrl) {
    Colleagues c;
    // The member's uid comes from signing in, so this has to precede the profile write; the others
    // get fixed ids.
    c.me = t.signIn(QStringLiteral("+919800000001"));
    user(t, c.me, QStringLiteral("+919800000001"), QStringLiteral("Me"), QStringLiteral("me"));
    c.asha = user(t, QStringLiteral("u-asha"), QStringLiteral("+919800000002"),
                  QStringLiteral("Asha Rao"), QStringLiteral("asha"));
    c.vikram = user(t, QStringLiteral("u-vikram"), QStringLiteral("+919800000003"),
                    QStringLiteral("Vikram Singh"), QStringLiteral("vikram"));
    c.meera = user(t, QStringLiteral("u-meera"), QStringLiteral("+919800000004"),
                   QStringLiteral("Meera Iyer"), QStringLiteral("meera"));
    c.rahul = user(t, QStringLiteral("u-rahul"), QStringLiteral("+919800000005"),
                   QStringLiteral("Rahul Menon"), QStringLiteral("rahul"), avatarUrl);
    // Rahul is the one profile given avatarUrl, so withPhoto means a real photo only if the caller
    // passed an address.
    c.withPhoto = c.rahul;
    c.noBook = user(t, QStringLiteral("u-outsider"), QStringLiteral("+919811111111"),
                    QStringLiteral("Outside Colleague"), QStringLiteral("outsider"));
    t.platform().contacts->setPermission(platform::ContactsPermission::granted,
                                         platform::ContactsPermission::granted);
    // The same kind of number is spelled in several ways, with and without spaces or +91, so
    // finding people depends on normalising: "98000 00002" has to meet the stored +919800000002.
    // The member's own number is listed as well.
    t.platform().contacts->setContacts({
        platform::DeviceContact{QStringLiteral("Dr Asha Rao (Cardiology)"),
                                {QStringLiteral("98000 00002")}},
        platform::DeviceContact{QStringLiteral("Vikram Singh"),
                                {QStringLiteral("+91 98000 00003")}},
        platform::DeviceContact{QStringLiteral("Meera — Radiology"),
                                {QStringLiteral("9800000004")}},
        platform::DeviceContact{QStringLiteral("Rahul Menon"), {QStringLiteral("9800000005")}},
        platform::DeviceContact{QStringLiteral("Me"), {QStringLiteral("9800000001")}},
    });
    return c;
}

}  // namespace views_testing
