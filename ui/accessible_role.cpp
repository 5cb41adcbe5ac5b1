/*
 * Keeps the role as a dynamic property on the widget, from which a factory registered with Qt
 * builds the widget's accessible interface when one is asked for.
 */
#include "ui/accessible_role.h"

#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace veltrop::ui {
namespace {

constexpr char kRoleProperty[] = "veltropAccessibleRole";

QAccessibleInterface* RoleAccessible(const QString&, QObject* object) {
  if (!object->isWidgetType()) return nullptr;
  const QVariant role = object->property(kRoleProperty);
  // Null passes the object on to Qt's other factories, so widgets without the property keep their
  // usual interface.
  if (!role.isValid()) return nullptr;
  return new QAccessibleWidget(static_cast<QWidget*>(object),
                               static_cast<QAccessible::Role>(role.toInt()));
}

}  // namespace

void SetAccessibleRole(QWidget& widget, QAccessible::Role role) {
  static const bool factory_installed = [] {
    QAccessible::installFactory(RoleAccessible);
    return true;
  }();
  (void)factory_installed;
  widget.setProperty(kRoleProperty, static_cast<int>(role));
}

}  // namespace veltrop::ui
