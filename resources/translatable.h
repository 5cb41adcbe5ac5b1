// Marks a text of the Qt-free tables as one to translate: the translation tool (lupdate) finds it
// under `scope`, and the window translates it where it shows it
// (QCoreApplication::translate(scope, text)). Without Qt the mark is the text itself.
#ifndef VELTROP_RESOURCES_TRANSLATABLE_H_
#define VELTROP_RESOURCES_TRANSLATABLE_H_

#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(scope, text) text
#endif

#endif  // VELTROP_RESOURCES_TRANSLATABLE_H_
