#pragma once

#include <QApplication>

namespace velumo {

/** The application object. An exception that escapes an event handler or slot is logged with
 *  "Exception Zone Error:" instead of ending the process. */
class GuardedApplication : public QApplication {
    Q_OBJECT
public:
    GuardedApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

/** The toolkit's global error hook: Qt's critical and fatal messages reach the logger's error entry
 *  with the message type as prefix; warnings are logged as warnings. */
void installFrameworkErrorHook();
void onFrameworkError(QtMsgType type, const QString &description);

} // namespace velumo
