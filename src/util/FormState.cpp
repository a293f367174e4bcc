#include "FormState.h"
#include <QWidget>
namespace vmutil {
int ComponentTag(const QObject* o) { return o->property(kTagProperty).toInt(); }
void SetComponentTag(QObject* o, int tag) { o->setProperty(kTagProperty, tag); }
ColorDialogHolder::ColorDialogHolder(QObject* parent, TColor color) : QObject(parent), color_(color) {}
void SaveFormState(QWidget*, const std::string&, int) {}
void LoadFormState(QWidget*, const std::string&, bool, int) {}
QRect ClampFormPlacement(QRect r, int, const QRect&) { return r; }
void SetWorkAreaOverride(const QRect&) {}
}
