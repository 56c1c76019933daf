/*
 * Routes the warnings QAbstractItemModelTester raises into the live ModelCheck's failures instead
 * of printing them. The constructor points the globals at its list and installs collect before
 * creating the tester. The destructor destroys the tester before restoring the previous handler
 * and clearing the list pointer.
 */
#include "ui/ModelCheck.h"

#include <QAbstractItemModelTester>

namespace uitest {

namespace {

// The message handler is the program's: one check at a time.
QStringList* collected = nullptr;
QtMessageHandler previous = nullptr;

void collect(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (collected && type != QtDebugMsg && type != QtInfoMsg && context.category &&
        QLatin1String(context.category).startsWith(QLatin1String("qt.modeltest")))
        collected->append(message);
    else if (previous)
        previous(type, context, message);
}

} // namespace

ModelCheck::ModelCheck(QAbstractItemModel* model)
{
    collected = &failures_;
    previous = qInstallMessageHandler(collect);
    tester_ = std::make_unique<QAbstractItemModelTester>(model,
                                                         QAbstractItemModelTester::FailureReportingMode::Warning);
}

ModelCheck::~ModelCheck()
{
    tester_.reset();
    qInstallMessageHandler(previous);
    collected = nullptr;
}

} // namespace uitest
