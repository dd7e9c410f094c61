#pragma once

class QLayout;

namespace ui {

// Takes every item out of `layout` and deletes it with the widget it holds.
void clearLayout(QLayout* layout);

}  // namespace ui
