#pragma once

#include <QObject>
#include <QPointer>

#include <filesystem>
#include <vector>

namespace qm {

class HomeVC;
class NavigationStack;
class Presenter;

/// Files handed to the app from outside (its command line, "Open with", a later start that forwarded its
/// files to this one) wait here until the home screen is on top with no run under way, then become one
/// library run. Files that arrive during a run wait behind it, and the user is told that a run is under
/// way with the busy message of the home screen.
class HomeOpenQueue : public QObject {
    Q_OBJECT
public:
    /// `stack` and `presenter` must outlive the object.
    HomeOpenQueue(NavigationStack& stack, Presenter& presenter, QObject* parent = nullptr);

    /// Adds `files` (absolute paths) to those waiting and starts the run when the home screen is ready.
    void add(const std::vector<std::filesystem::path>& files);
    /// The files still waiting.
    const std::vector<std::filesystem::path>& waiting() const { return files_; }

private:
    HomeVC* home() const;
    void startWhenReady();

    NavigationStack& stack_;
    Presenter& presenter_;
    std::vector<std::filesystem::path> files_;
    /// The home screen whose run end is already watched.
    QPointer<HomeVC> watched_;
};

} // namespace qm
