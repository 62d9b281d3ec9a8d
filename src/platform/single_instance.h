#pragma once

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace qm {

/// One running app per settings folder. The first start owns a name on the session bus and serves the
/// org.freedesktop.Application interface there; a later start hands its files or push message to it and
/// exits. Without a session bus every start runs on its own, as before.
///
/// The name is the desktop entry's id, "org.quillmark.app", for the user's own settings folder; a start
/// with QUILLMARK_HOME set gets a name of its own folder, so that separate stores stay separate apps.
class SingleInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    enum class Role {
        Primary,   ///< this process owns the name: run, and act on what later starts forward
        Forwarded, ///< a running app took the request: exit
        Alone,     ///< no session bus (or no answer from it): run on its own
    };

    /// The bus name for the current settings folder.
    static QString serviceName();
    /// The object path the interface is served at (derived from the name, as the interface asks).
    static QString objectPath();
    /// How long a later start waits for the running app to take its request, in milliseconds.
    static constexpr int forwardTimeoutMs = 800;

    explicit SingleInstance(QObject* parent = nullptr);

    /// Claims the name, or forwards `files` (absolute paths) and `pushJson` (a push message, when not empty)
    /// to the app that holds it. Call once, before the window shows.
    Role claim(const QStringList& files, const QString& pushJson);

public slots:
    // The interface's methods, named as the interface names them. Each is run on the main thread.
    /// Raise the window.
    Q_SCRIPTABLE void Activate(const QVariantMap& platformData);
    /// Raise the window and stamp the files of these file:// addresses; other addresses are ignored.
    Q_SCRIPTABLE void Open(const QStringList& uris, const QVariantMap& platformData);
    /// "push" with one string parameter (the message's JSON) delivers it as opened; other actions only
    /// raise the window.
    Q_SCRIPTABLE void ActivateAction(const QString& name, const QVariantList& parameter,
                                     const QVariantMap& platformData);

signals:
    /// A later start asked for the window.
    void activated();
    /// A later start handed these files over (local paths).
    void filesOpened(const QStringList& paths);
    /// A later start handed this push message over (JSON text, not yet checked).
    void pushOpened(const QString& json);

private:
    /// Empty when the running app took the request, else why not.
    QString forward(const QStringList& files, const QString& pushJson);
};

} // namespace qm
