/*
 * Looks up what the tester has mounted and hands back typed results: a painter through its
 * widget's key, or a semantics node through its label. A miss gives null or an empty optional, so
 * callers check before reading. The fixture sets English before and after each test, because the
 * locale is global and some tests change it.
 */
#pragma once
// Small readers over the tester for the status views: painters by key, semantics by label.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "localization/translations.h"
#include "testing/widget_tester.h"
#include "widgets/basic.h"
#include "widgets/custom_paint.h"
#include "widgets/semantics.h"

namespace quelvo::testing {

template <class P>
const P* painterAt(WidgetTester& t, const Finder& f) {
  // A null result has three causes: no element, a widget that is not a custom paint, or a painter
  // of another type. The pointer belongs to the widget and should be fetched again after a
  // rebuild.
  Element* e = t.find(f);
  if (!e) return nullptr;
  const auto* w = e->widget().as<CustomPaintWidget>();
  return w ? dynamic_cast<const P*>(w->o.painter.get()) : nullptr;
}

inline std::optional<SemanticsData> semanticsLabelled(WidgetTester& t, const std::string& label) {
  const SemanticsNode root = collectSemantics(t.view());
  for (const SemanticsNode* n : flattenSemantics(root))
    if (n->data.label == label) return n->data;
  return std::nullopt;
}

// Align lets its child take its own size, so measured sizes are the widget's and not the whole
// view's.
inline Widget loose(Widget w) {
  return Align({.alignment = Alignment::topLeft(), .child = std::move(w)});
}

// Each test starts in English.
class StatusTest : public ::testing::Test {
 protected:
  void SetUp() override { Translations::setLocale(LocaleTag::parse("en_US")); }
  void TearDown() override { Translations::setLocale(LocaleTag::parse("en_US")); }
  WidgetTester t;
};

}  // namespace quelvo::testing
