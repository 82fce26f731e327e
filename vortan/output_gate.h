// The one way by which vortan makes an output file.
//
// Every output of a model (log, save, coefficient, intensity, fit and
// amplitude files, and a name typed at the dialog's new-name prompt) is
// opened, completed and removed through the gate of the run, so that the
// same rules hold on every path:
// - no output is written over an input of the model (a name that is, or
//   leads to, the model or save file or the curve is refused);
// - an output is always a new directory entry: whatever stands at its name
//   (a file, a folder, a symbolic link, dangling or not) is refused, never
//   opened, followed or replaced;
// - the log claims the model's serial: it is created exclusively, so two
//   runs in one folder never share a serial;
// - the other outputs, written in one go, are written under a temporary
//   name beside their name and renamed when complete (never over an entry
//   that appeared meanwhile), so a run killed while writing leaves no
//   partial file under an output's name;
// - the run removes only files that it created itself, and only while they
//   are still the files it created.

#ifndef VORTAN_OUTPUT_GATE_H
#define VORTAN_OUTPUT_GATE_H

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "fortio/fortio.h"
#include "libtresk/channels.h"

namespace vortan {

// An output name that the gate refuses; what() is the message line
// (" Error -- ...").
class OutputRefused : public fortio::Error {
public:
    using fortio::Error::Error;
};

class OutputGate {
public:
    explicit OutputGate(fortio::Units& units = CHANNELS()) : units_(units) {}
    OutputGate(const OutputGate&) = delete;
    OutputGate& operator=(const OutputGate&) = delete;

    // The input files of the current model, which no output may be
    // written over (empty names are passed over).
    void protect(std::vector<std::string> inputs) { inputs_ = std::move(inputs); }

    // The protected input that NAME is or leads to, nullptr when none.
    const std::string* inputBehind(const std::string& name) const;

    // The message that refuses NAME as a new output, "" when it may be
    // made: a blank name, a name that cannot be taken (a control
    // character), a name that leads to an input, or any entry at the name.
    std::string refusal(const std::string& name) const;

    // The output names of the current model (its log, save, coefficient,
    // intensity, fit and amplitude files).
    void reserve(std::vector<std::string> names) { reserved_ = std::move(names); }

    // The message that refuses NAME, typed in place of the output PLANNED,
    // "" when it may be made: as refusal(), and also when NAME is another
    // of the model's own output names (in any spelling of its folder),
    // which the model would write later or has written.
    std::string typedRefusal(const std::string& name, const std::string& planned) const;

    // Creates NAME as a new file of this run and connects it to UNIT
    // (formatted).  0 when claimed; else the system error number, EEXIST
    // when any entry is at NAME (the claim of another run).
    int claim(int unit, const std::string& name);

    // Opens the output NAME on UNIT to be written in one go: refused
    // (OutputRefused) as refusal() says; the file is written under a
    // temporary name in NAME's folder.  Throws fortio::Error when the
    // temporary file cannot be made.
    void open(int unit, const std::string& name, fortio::Form form = fortio::Form::Formatted);

    // Closes UNIT and gives its output the name it was opened for.  Throws
    // fortio::Error when the file could not be completed or named; the
    // caller then abandons it.
    void finish(int unit);

    // After a failure: closes UNIT (without a report) and removes what
    // this run wrote under it.
    void abandon(int unit);

    // Removes NAME when this run created it and it is still that file;
    // anything else at the name is left alone.  A failure of the removal
    // prints the system's text.
    void remove(const std::string& name);

    // True when this run created the file now at NAME.
    bool created(const std::string& name) const;

    // The end of a model (or of the run): every output still being written
    // is abandoned (its temporary file removed), and the files that the
    // model created and kept are its user's from now on (the gate lets go
    // of them and never removes them).
    void endModel();

    ~OutputGate() { endModel(); }

private:
    // A file that this run created, told from any file made later under
    // its name by a descriptor held open on it: while it is held, no other
    // file can have its device and inode numbers.
    class Held {
    public:
        explicit Held(int fd = -1) : fd_(fd) {}
        Held(Held&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
        Held& operator=(Held&& o) noexcept;
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        ~Held();
        // True when NAME is, itself (not through a link), the held file.
        bool isAt(const std::string& name) const;

    private:
        int fd_;
    };
    struct Pending {
        std::string name;   // the output's name
        std::string temp;   // the name it is written under
        Held file;
    };
    // Holds the new file FD for this run; false (FD closed, the file
    // removed) when no descriptor is left to hold it by.
    static bool hold(int fd, const std::string& name, Held& held);

    fortio::Units& units_;
    std::vector<std::string> inputs_;
    std::vector<std::string> reserved_;
    std::map<std::string, Held> created_;
    std::map<int, Pending> pending_;
};

// The message line of a failure to open or write an output: the gate's own
// line for a refused name, else " Error -- " and the system's text.
std::string errorLine(const fortio::Error& e);

}  // namespace vortan

#endif
