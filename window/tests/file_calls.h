// What the core does to files, seen at the moment it does it. On Linux the window's test is
// linked so that the core's calls that open, link and rename files pass through here first (the
// GNU linker's --wrap), and a recording notes each with the cursor the window showed then.
#pragma once

#include <QString>
#include <vector>

struct FileCall {
    // The file or folder the call names: the one opened, or the name a file is linked or renamed
    // to.
    QString path;
    // The application showed the busy cursor when the call was made.
    bool busy = false;
    // Every window the application showed was on the screen then.
    bool shown = false;
};

// Records the calls made on the application's thread that name folder or something in it, from
// its making to its end. One at a time.
class FileCallRecording {
  public:
    explicit FileCallRecording(const QString& folder);
    ~FileCallRecording();
    FileCallRecording(const FileCallRecording&) = delete;
    FileCallRecording& operator=(const FileCallRecording&) = delete;

    // Whether this build passes the core's file calls through here.
    static bool Available();

    const std::vector<FileCall>& Calls() const { return calls_; }
    void Note(const char* path);

  private:
    QString folder_;
    std::vector<FileCall> calls_;
};
