#include "accessibilityguard.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QEvent>
#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace {

// Where Qt's bridge registers its objects, on the connection of this name.
const QString kConnection = u"a11y"_s;
const QString kObjects = u"/org/a11y/atspi/accessible"_s;
const QString kRoot = u"/org/a11y/atspi/accessible/root"_s;

QAccessibleInterface *accessibleAt(const QString &path)
{
    if (path == kRoot)
        return QAccessible::queryAccessibleInterface(QCoreApplication::instance());
    bool isNumber = false;
    const uint id = path.mid(kObjects.size() + 1).toUInt(&isNumber);
    return isNumber ? QAccessible::accessibleInterface(QAccessible::Id(id)) : nullptr;
}

class GetAllAnswerer final : public QDBusVirtualObject
{
public:
    GetAllAnswerer(QDBusVirtualObject *bridge, QObject *parent)
        : QDBusVirtualObject(parent)
        , m_bridge(bridge)
    { }

    QString introspect(const QString &path) const override
    {
        return m_bridge ? m_bridge->introspect(path) : QString();
    }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.interface() == u"org.freedesktop.DBus.Properties"_s
            && message.member() == u"GetAll"_s) {
            connection.send(message.createReply(QVariant::fromValue(getAll(message))));
            return true;
        }
        return m_bridge && m_bridge->handleMessage(message, connection);
    }

private:
    // What Get answers one by one for the accessible object; nothing for the
    // other interfaces, whose properties clients read one by one.
    static QVariantMap getAll(const QDBusMessage &message)
    {
        QVariantMap properties;
        const QList<QVariant> arguments = message.arguments();
        if (arguments.value(0).toString() != u"org.a11y.atspi.Accessible"_s)
            return properties;
        QAccessibleInterface *accessible = accessibleAt(message.path());
        if (!accessible || !accessible->isValid())
            return properties;
        properties.insert(u"Name"_s, accessible->text(QAccessible::Name));
        properties.insert(u"Description"_s, accessible->text(QAccessible::Description));
        properties.insert(u"ChildCount"_s, accessible->childCount());
        return properties;
    }

    QPointer<QDBusVirtualObject> m_bridge;
};

// Watches for the bridge's objects, made when the accessibility bus answers,
// and puts the wrapper in their place.
class Watcher final : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The bridge makes its adaptor as its child, then registers it: look
        // once that is done.
        if (event->type() == QEvent::ChildAdded
            && qstrcmp(watched->metaObject()->className(), "QSpiAccessibleBridge") == 0)
            QMetaObject::invokeMethod(this, &Watcher::wrap, Qt::QueuedConnection);
        return false;
    }

private:
    void wrap()
    {
        QDBusConnection connection(kConnection);
        QObject *registered = connection.objectRegisteredAt(kObjects);
        auto *bridge = qobject_cast<QDBusVirtualObject *>(registered);
        // The bridge makes more children than its adaptor: wrapped once.
        if (!bridge || m_answerers.contains(registered))
            return;
        auto *answerer = new GetAllAnswerer(bridge, this);
        connection.unregisterObject(kObjects);
        if (connection.registerVirtualObject(kObjects, answerer, QDBusConnection::SubPath)) {
            m_answerers.append(answerer);
        } else {
            delete answerer;
            connection.registerVirtualObject(kObjects, bridge, QDBusConnection::SubPath);
        }
    }

    QList<QObject *> m_answerers;
};

} // namespace

void guardAccessibilityBus()
{
    static Watcher *watcher = nullptr;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || watcher)
        return;
    watcher = new Watcher(app);
    app->installEventFilter(watcher);
}
