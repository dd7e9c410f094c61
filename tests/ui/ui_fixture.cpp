/*
 * Sets up a shown 800 by 600 navigator on a fake clock for each test, and takes it down while the
 * environment still lives. A location resolves to a new ProbePage through the first pattern that
 * matches it, so "/m/7" lands on "/m/:id".
 */
#include "ui_fixture.h"

#include <QCoreApplication>
#include <QEvent>

#include "testing/transitions.h"
#include "ui/route_pattern.h"

namespace ui_testing {
namespace {

const QStringList kPatterns = {QStringLiteral("/"), QStringLiteral("/home"),
                               QStringLiteral("/chat"), QStringLiteral("/m/:id")};

}  // namespace

UiFixture::UiFixture() {
    env.setClock(clock);
    testing_support::transitionsOff();
    nav = std::make_unique<ui::Navigator>();
    nav->resize(800, 600);
    nav->setResolver(
        [](const QString& location, const QVariant& extra) -> std::optional<ui::Route> {
            for (const QString& pattern : kPatterns) {
                if (auto args = ui::RoutePattern(pattern).args(location, extra)) {
                    return ui::Route{*args, [](const ui::RouteArgs&) { return new ProbePage; }, {}};
                }
            }
            return std::nullopt;
        });
    nav->show();
}

UiFixture::~UiFixture() {
    // The navigator goes first, then its deferred deletions run, before the clock and environment
    // are destroyed.
    nav.reset();
    settle();
}

QStringList UiFixture::patterns() const {
    QStringList out;
    for (int i = 0; i < nav->depth(); ++i) out.append(nav->patternAt(i));
    return out;
}

void UiFixture::settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        // With no event loop running, processEvents leaves deferred deletions pending.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace ui_testing
