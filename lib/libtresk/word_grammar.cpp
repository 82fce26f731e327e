// Word grammar: splitting a line of text into words.

#include "libtresk/word_grammar.h"

#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "libtresk/messages.h"
#include "libtresk/shown_names.h"
#include "libtresk/string_utilities.h"

namespace {

// A character list: its first N characters up to the last non-blank one.
std::string_view charList(std::string_view s, std::size_t n) {
    s = s.substr(0, std::min(s.size(), n));
    // TRIMLEN gives the length up to the last non-blank, so a blank is a list member only when a
    // non-blank follows it in the list: " ," keeps the blank, ", " drops it.
    return s.substr(0, static_cast<std::size_t>(TRIMLEN(s)));
}

inline bool inList(char c, std::string_view list) {
    return list.find(c) != std::string_view::npos;
}

// The character at 1-based position P of LINE, a blank-set member read as a
// space.
inline char charAt(std::string_view line, int p) {
    // P is 1-based and not checked, so callers keep 1 <= P <= LINE.size(). Every blank-set member
    // comes back as ' ', so the delimiter lists and the states see one kind of blank.
    const char c = line[static_cast<std::size_t>(p - 1)];
    return ISBLANK(c) ? ' ' : c;
}

// The delimiter that preceded the next word when a scan is continued: the
// scan stops in state 3 right after the non-blank delimiter that ended the
// word before (or, after a word followed by blanks, right after a blank).
char pendingDelimiter(std::string_view line, int state, int pos, std::string_view delims) {
    // Outside state 3, or with POS outside the line, no delimiter is pending. Example: "a,b"
    // returns "a" with POS 2 on ','. The next call reads ',' back here, so DCH of "b" is ','.
    if (state != 3 || pos < 1 || pos > static_cast<int>(line.size())) return ' ';
    const char c = charAt(line, pos);
    return (c != ' ' && inList(c, delims)) ? c : ' ';
}

std::string decimal(int n) { return std::to_string(n); }

const char* const kFailed = "R02GEL ---E- Processing failed.";

// The first-call check of the save-array wrappers.
void checkFirstCall(bool& first, const char* name, const char* tag, SaveTTW& save) {
    if (!first) return;
    first = false;
    if (save[0] == 1) return;
    I05MES(std::string(name) + tag + "\"saveTTW(1)\" must be set to 1 at the first call");
    I05MES("             with the given line. Corrected.");
    save[0] = 1;
}

// The outcome of the boundary test of one character.
enum class Bound { Ordinary, Opened, Pushed, Popped, Unmatched, TooDeep };

// BOUNDS holds pairs: an opener at an even 0-based index, its closer right after. STACK holds the
// open characters, and its size caps DEPTH. Example with "()[]" and "(a[b])": '(' is Opened (depth
// 1), '[' Pushed (2), ']' Popped (1), ')' Popped (0).
Bound boundaryTest(char c, std::string_view bounds, int& depth, std::string& stack) {
    const std::size_t k0 = bounds.find(c);  // 0-based: even opens, odd closes
    if (k0 == std::string_view::npos) return Bound::Ordinary;
    const int stackSize = static_cast<int>(stack.size());
    auto push = [&]() {
        if (depth >= stackSize) return Bound::TooDeep;
        stack[static_cast<std::size_t>(depth)] = c;
        ++depth;
        return depth == 1 ? Bound::Opened : Bound::Pushed;
    };
    const char innermost = depth > 0 ? stack[static_cast<std::size_t>(depth - 1)] : '\0';
    if (k0 % 2 == 0) {
        // A pair whose opener equals its closer, such as two quotes, opens only at depth 0. Inside
        // another group it is literal at depth 1; deeper, it is Unmatched only when it already
        // sits lower in the stack.
        if (k0 + 1 < bounds.size() && bounds[k0 + 1] == c) {  // symmetric pair
            if (depth == 0) return push();
            if (c == innermost) {
                stack[static_cast<std::size_t>(--depth)] = ' ';
                return Bound::Popped;
            }
            if (depth == 1) return Bound::Ordinary;
            for (int i = 0; i < depth - 1; ++i)
                if (stack[static_cast<std::size_t>(i)] == c) return Bound::Unmatched;
            return Bound::Ordinary;
        }
        return push();
    }
    // A closer must match the innermost opener. A closer at depth 0, or one crossing another group
    // like ')' in "[)", is Unmatched.
    if (depth > 0 && innermost == bounds[k0 - 1]) {
        stack[static_cast<std::size_t>(--depth)] = ' ';
        return Bound::Popped;
    }
    return Bound::Unmatched;
}

}  // namespace

// ------------------------------------------------------------------ R02GEL

void WRDADDC(char C, std::string& WORD, int NCH, int MAXLEN, int& CUT) {
    // NCH is 1-based and the write must fit both MAXLEN and WORD. CUT is reset by each write that
    // fits, but NCH only grows within a word. So once a word overflows, every later character also
    // fails, and CUT stays 2 until startWord restarts at 1.
    if (NCH >= 1 && NCH <= MAXLEN && NCH <= static_cast<int>(WORD.size())) {
        WORD[static_cast<std::size_t>(NCH - 1)] = C;
        CUT = 0;
        return;
    }
    // The warning is issued once for each dropped character.
    I05MES("R02GEL ---W- Exceeded maximum word length (" + decimal(MAXLEN) + ").");
    CUT = 2;
}

// NW > 0 asks for the NW-th word from the start, NW = -1 for the next word after the state left by
// the previous call, and NW = 0 for none, so only NFOUND counts every word. IERR is 0 for a word
// found mid-line, 1 at the line end, -1 for no such word, -2 for a linker with no word before it,
// -3 for a boundary error, -4 for overlapping lists and -5 for a bad state; 2 is added when the
// word was cut. DCH is the delimiter before the returned word.
void R02GEL(std::string_view LINE, int NW, std::string_view DELIMS, std::string_view BOUNDS,
            std::string_view LINKERS, int JOIN, std::string& WORD, int& NCH, int& NFOUND,
            int& WSTART, int& POS, char& CH, char& DCH, int& STATE, int& DEPTH,
            std::string& STACK, int& IERR) {
    BLKFILL(WORD);
    NCH = 0;
    WSTART = 0;
    // Each list is cut to 32 characters and its trailing blanks; an empty delimiter list makes
    // blanks the separators.
    const std::string_view delims = charList(DELIMS, 32);
    const std::string_view bounds = charList(BOUNDS, 32);
    const std::string_view linkers = charList(LINKERS, 32);
    const int maxLen = static_cast<int>(WORD.size());

    // Checked only on a fresh scan. The three lists must share no character, and a failure leaves
    // STATE 8 so later calls stop at once.
    if (STATE == 1 && (ANYINSET(delims, bounds, 0) || ANYINSET(delims, linkers, 0) ||
                       ANYINSET(linkers, bounds, 0))) {
        auto shown = [](std::string_view list) {
            return list.empty() ? std::string(" ") : std::string(list);
        };
        I05MES("R02GEL ---E- Nonunique character in delimiter/bound/link lists!");
        I05MES("             delimiters: " + shown(delims));
        I05MES("             boundaries: " + shown(bounds));
        I05MES("             linkers:    " + shown(linkers));
        STATE = 8;
        IERR = -4;
        I05MES(kFailed);
        return;
    }
    if (STATE < 1 || STATE > 8) {
        I05MES("R02GEL ---E- State value outside [1:8]: " + decimal(STATE));
        I05MES("     Check the R02GEL initialization.");
        STATE = 8;
        IERR = -5;
        I05MES(kFailed);
        return;
    }
    // State 8 is kept: the call only repeats the failure and leaves IERR as the caller holds it.
    if (STATE == 8) {
        I05MES(kFailed);
        return;
    }

    IERR = 0;
    int cut = 0;
    // Trailing blanks are never scanned, so they make no word.
    const int l = TRIMLEN(LINE);
    char prevDelim;
    // Only NW < 0 continues from POS; any NW >= 0 rescans from the line start. DEPTH is clamped so
    // a stale value cannot index past STACK.
    if (STATE != 1 && NFOUND > 0 && POS > 0 && NW < 0 && POS <= l) {
        prevDelim = pendingDelimiter(LINE, STATE, POS, delims);
        DEPTH = std::clamp(DEPTH, 0, static_cast<int>(STACK.size()));
    } else {
        STATE = 1;
        POS = 0;
        NFOUND = 0;
        DCH = ' ';
        CH = ' ';
        prevDelim = ' ';
        DEPTH = 0;
        BLKFILL(STACK);
    }

    auto unmatched = [&](char c) {
        I05MES(std::string("R02GEL ---E- Unmatched boundaries:") + ' ' + c);
    };
    auto startWord = [&](char c) {
        BLKFILL(WORD);
        NCH = 1;
        // WSTART is the 1-based position of the word's first character.
        WSTART = POS;
        WRDADDC(c, WORD, NCH, maxLen, cut);
    };
    auto append = [&](char c) {
        ++NCH;
        WRDADDC(c, WORD, NCH, maxLen, cut);
    };
    // A word ends; true when it is the one wanted.  An empty word was not
    // cut, whatever happened to a word before it in this scan.
    auto wordEnd = [&](bool empty) {
        ++NFOUND;
        // DCH gets the delimiter before this word; the callers set prevDelim to the ending
        // delimiter only afterwards.
        DCH = prevDelim;
        if (empty) {
            BLKFILL(WORD);
            NCH = 0;
            WSTART = 0;
            cut = 0;
        }
        // NW = -1 takes each word as it ends. NW = 0 never matches, since NFOUND is at least 1
        // here.
        return NFOUND == NW || NW == -1;
    };
    auto found = [&]() {
        // Mid-line results are 0, or 2 when the word was cut. NCH also counted dropped characters,
        // so it is capped to the word length.
        IERR = cut != 0 ? 2 : 0;
        NCH = std::min(NCH, maxLen);
    };

    enum class Cls { Blank, Delim, Linker, Char, Open };
    // States: 1 start, 2 in a word, 3 after a delimiter or before a character read again, 4 after
    // a word ended by blanks or a closed group, 5 inside boundaries, 6 after a linker, 7 line
    // done, 8 failed.
    while (POS < l && STATE != 7) {
        ++POS;
        const char c = charAt(LINE, POS);
        CH = c;

        // Inside boundaries every character joins the word, blanks and delimiters included; only
        // boundary characters change DEPTH. Back at depth 0 the word goes on as after blanks
        // (state 4). Example: "(a)b" with JOIN 0 gives "(a)" and "b".
        if (STATE == 5) {
            if (!bounds.empty()) {
                const Bound b = boundaryTest(c, bounds, DEPTH, STACK);
                if (b == Bound::Unmatched || b == Bound::TooDeep) {
                    if (b == Bound::Unmatched)
                        unmatched(c);
                    else
                        I05MES(std::string("R02GEL ---E- Boundaries nested too deeply:") + ' ' + c);
                    STATE = 8;
                    IERR = -3;
                    return;
                }
            }
            append(c);
            if (DEPTH == 0) STATE = 4;
            continue;
        }

        Cls cls;
        bool pushed = false;  // this character opened a boundary
        if (!delims.empty() && inList(c, delims)) {
            // A blank in the delimiter list separates words without making empty ones. With a
            // non-empty list that holds no blank, a blank is an ordinary word character.
            cls = c == ' ' ? Cls::Blank : Cls::Delim;
        } else if (c == ' ' && delims.empty()) {
            cls = Cls::Blank;
        } else if (!linkers.empty() && inList(c, linkers)) {
            cls = Cls::Linker;
            // A linker needs a word in progress. At the start or after a delimiter it fails with
            // -2, and STATE is left as it was.
            if (STATE == 1 || STATE == 3) {
                I05MES("R02GEL ---E- No left word for linking.");
                IERR = -2;
                return;
            }
        } else {
            cls = Cls::Char;
            if (!bounds.empty()) {
                // A closer with nothing open is Unmatched here and fails the scan.
                const Bound b = boundaryTest(c, bounds, DEPTH, STACK);
                if (b == Bound::Unmatched || b == Bound::TooDeep) {
                    if (b == Bound::Unmatched)
                        unmatched(c);
                    else
                        I05MES(std::string("R02GEL ---E- Boundaries nested too deeply:") + ' ' + c);
                    STATE = 8;
                    IERR = -3;
                    return;
                }
                // Opened means depth went from 0 to 1, which starts a group; Pushed only records
                // that readAgain must pop it.
                if (b == Bound::Opened) {
                    cls = Cls::Open;
                    pushed = true;
                } else if (b == Bound::Pushed) {
                    pushed = true;
                }
            }
        }
        // Reading a character again: one step back, and its boundary undone.
        auto readAgain = [&]() {
            --POS;
            // Without this pop, reading the opener again would push it twice.
            if (pushed) STACK[static_cast<std::size_t>(--DEPTH)] = ' ';
        };
        auto afterAppend = [&]() { STATE = DEPTH > 0 ? 5 : 2; };

        switch (STATE) {
        case 1:
        case 3:
            // At the start or after a delimiter, another non-blank delimiter closes an empty word:
            // ",a" gives "" and then "a". Blanks are skipped.
            if (cls == Cls::Delim) {
                const bool ret = wordEnd(true);
                prevDelim = c;
                STATE = 3;
                if (ret) return found();
            } else if (cls == Cls::Char || cls == Cls::Open) {
                startWord(c);
                afterAppend();
            }
            break;
        case 2:
            // A blank does not end the word yet, because a following linker can still join it: "a
            // -b" gives "a-b".
            if (cls == Cls::Blank) {
                STATE = 4;
            } else if (cls == Cls::Delim) {
                const bool ret = wordEnd(false);
                prevDelim = c;
                STATE = 3;
                if (ret) return found();
            } else if (cls == Cls::Linker) {
                append(c);
                STATE = 6;
            } else if (cls == Cls::Open && JOIN == 0) {
                STATE = 4;
                readAgain();
            } else {
                append(c);
                afterAppend();
            }
            break;
        case 4:
            if (cls == Cls::Delim) {
                const bool ret = wordEnd(false);
                prevDelim = c;
                STATE = 3;
                if (ret) return found();
            } else if (cls == Cls::Linker) {
                append(c);
                STATE = 6;
            } else if (cls == Cls::Char || (cls == Cls::Open && JOIN == 0)) {
                // A new word after blanks or after a closed group ends this one. The character is
                // read again in state 3 to start the next word, and prevDelim ' ' makes that
                // word's DCH a blank.
                const bool ret = wordEnd(false);
                prevDelim = ' ';
                STATE = 3;
                readAgain();
                if (ret) return found();
            } else if (cls == Cls::Open) {
                append(c);
                afterAppend();
            }
            break;
        case 6:
            if (cls == Cls::Delim) {
                const bool ret = wordEnd(false);
                prevDelim = c;
                STATE = 3;
                if (ret) return found();
            } else if (cls == Cls::Linker) {
                append(c);
            } else if (cls != Cls::Blank) {
                append(c);
                afterAppend();
            }
            break;
        default:
            break;
        }
    }

    // End of the line.
    switch (STATE) {
    // Only blanks were read, so the line has no word at all.
    case 1:
        IERR = -1;
        break;
    // The line ended after a delimiter, which closes one more empty word: "a," has the words "a"
    // and "". This is an error only when NW asks for a later word.
    case 3:
        ++NFOUND;
        DCH = prevDelim;
        BLKFILL(WORD);
        NCH = 0;
        cut = 0;
        IERR = 1;
        if (NW > 0 && NW > NFOUND) {
            IERR = -1;
            WSTART = 0;
        }
        break;
    // A group left open at the line end reports its innermost opener; STATE becomes 7, not 8.
    case 5:
        unmatched(DEPTH > 0 ? STACK[static_cast<std::size_t>(DEPTH - 1)] : ' ');
        IERR = -3;
        break;
    case 2:
    case 4:
    case 6:
        ++NFOUND;
        DCH = prevDelim;
        // NW = 0 (counting) also succeeds here, with the last word left in WORD.
        if (NFOUND == NW || NW == -1 || NW == 0) {
            IERR = 1;
        } else {
            IERR = -1;
            BLKFILL(WORD);
            NCH = 0;
            WSTART = 0;
        }
        break;
    default:  // 7
        IERR = -1;
        BLKFILL(WORD);
        NCH = 0;
        WSTART = 0;
        break;
    }
    // Every path through the line end leaves state 7, so a continued call (NW < 0) with words
    // already found then returns -1.
    STATE = 7;
    // At the end IERR is -1, 1 or -3, so a cut last word gives 3.
    if (IERR >= 0 && cut != 0) IERR += 2;
    NCH = std::min(NCH, maxLen);
}

// ---------------------------------------------------------------- wrappers

namespace {

// Runs R02GEL on the state held in a save array.
void gelWithSave(std::string_view line, int nw, std::string_view delims, std::string_view bounds,
                 std::string_view linkers, int join, std::string& word, int& nch, char& ch,
                 SaveTTW& save, std::string& stack, int& ierr) {
    // Slot use: 0 STATE, 1 NFOUND, 2 POS, 3 the trimmed length on a fresh start, 5 WSTART, 6
    // DEPTH, 8 DCH as a byte value. Slot 0 set to 1 starts a fresh scan and clears the count and
    // the position.
    if (save[0] == 1) {
        save[1] = 0;
        save[2] = 0;
        save[3] = TRIMLEN(line);
    }
    int state = save[0];
    int nfound = save[1];
    int pos = save[2];
    int wstart = save[5];
    int depth = std::clamp(save[6], 0, static_cast<int>(stack.size()));
    char dch = static_cast<char>(save[8]);
    R02GEL(line, nw, delims, bounds, linkers, join, word, nch, nfound, wstart, pos, ch, dch, state,
           depth, stack, ierr);
    save[0] = state;
    save[1] = nfound;
    save[2] = pos;
    save[5] = wstart;
    save[6] = depth;
    // Stored through unsigned char, so the slot holds 0 to 255 whatever the sign of char.
    save[8] = static_cast<unsigned char>(dch);
}

}  // namespace

void R02GEL0(std::string_view LINE, int NW, std::string_view DELIMS, std::string& WORD, int& NCH,
             char& CH, char& DCH, SaveTTW& saveTTW, int& IERR) {
    static bool first = true;
    checkFirstCall(first, "R02GEL0", " --W- ", saveTTW);
    // No boundaries are given, so the one-character stack is never pushed.
    std::string stack(1, ' ');
    gelWithSave(LINE, NW, DELIMS, "", "", 0, WORD, NCH, CH, saveTTW, stack, IERR);
    DCH = static_cast<char>(saveTTW[8]);
}

void R02TNW3(std::string_view LINE, int NW, std::string_view DELIMS, std::string_view BOUNDS,
             std::string_view LINKERS, std::string& WORD, int& NCH, SaveTTW& saveTTW,
             std::string& STACK, int& IERR) {
    static bool first = true;
    checkFirstCall(first, "R02TNW3", " --W- ", saveTTW);
    // Slot 7 is the JOIN flag; any value other than 0 and 1 is read as 0.
    if (saveTTW[7] != 0 && saveTTW[7] != 1) saveTTW[7] = 0;
    // The current character from R02GEL is not passed back.
    char ch = ' ';
    gelWithSave(LINE, NW, DELIMS, BOUNDS, LINKERS, saveTTW[7], WORD, NCH, ch, saveTTW, STACK,
                IERR);
    // A word cut mid-line is reported as -2, the same code as a linker with no left word; a cut
    // last word keeps 3.
    if (IERR == 2) IERR = -2;
}

int NWORDS(std::string_view LINE, std::string_view DELIMS, std::string_view BOUNDS,
           std::string_view LINKERS) {
    std::string word(256, ' ');
    std::string stack(32, ' ');
    int nch = 0, nfound = 0, wstart = 0, pos = 0, state = 1, depth = 0, ierr = 0;
    char ch = ' ', dch = ' ';
    // NW 0 scans the whole line and counts each word, empty ones between delimiters included. A
    // cut word only warns and is still counted.
    R02GEL(LINE, 0, DELIMS, BOUNDS, LINKERS, 0, word, nch, nfound, wstart, pos, ch, dch, state,
           depth, stack, ierr);
    // Errors of -2 and lower count as no words; -1 returns the count, which is 0 for a blank line.
    return ierr <= -2 ? 0 : nfound;
}

// ------------------------------------------------------- delimiters only

bool R02TNW1(std::string_view LINE, std::string_view DELIMS, std::string& WORD, int& NCH,
             SaveTTW& saveTTW, int& IERR) {
    static bool first = true;
    checkFirstCall(first, "R02TNW1", " --E- ", saveTTW);
    // An empty WORD returns at once, before the save array is read or written.
    if (WORD.empty()) {
        NCH = 0;
        IERR = -1;
        return false;
    }
    // Up to 64 delimiters; an empty list means a blank.
    std::string_view delims = charList(DELIMS, 64);
    if (delims.empty()) delims = " ";
    const int l = TRIMLEN(LINE);

    int state = saveTTW[0];
    // States: 1 start, 2 in a word, 3 after a non-blank delimiter, 4 after a blank that ended a
    // word, 7 line done. Any other value in slot 0 starts afresh.
    if (state != 2 && state != 3 && state != 4 && state != 7) state = 1;
    if (state == 1) {
        saveTTW[1] = 0;
        saveTTW[2] = 0;
        saveTTW[3] = l;
    }
    int count = saveTTW[1];
    int pos = std::clamp(saveTTW[2], 0, l);
    // The delimiter before the next word, recovered from the line as in R02GEL.
    char prevDelim = pendingDelimiter(LINE, state, pos, delims);
    BLKFILL(WORD);
    NCH = 0;
    IERR = 0;
    bool cut = false;
    bool returned = false;

    auto append = [&](char c) {
        // Characters past WORD's size are dropped and mark the word as cut.
        if (NCH < static_cast<int>(WORD.size()))
            WORD[static_cast<std::size_t>(NCH++)] = c;
        else
            cut = true;
    };
    // The word ends here and is returned.
    auto wordEnd = [&](char endedBy) {
        ++count;
        saveTTW[8] = static_cast<unsigned char>(prevDelim);
        prevDelim = endedBy;
        returned = true;
    };

    if (state != 7) {
        while (pos < l && !returned) {
            ++pos;
            const char c = charAt(LINE, pos);
            const bool delim = inList(c, delims);
            // A non-blank delimiter right after a blank-ended word only moves to state 3: "a , b"
            // gives "a" and "b", with no empty word between.
            if (delim && c != ' ') {
                if (state == 4) {
                    prevDelim = c;
                    state = 3;
                } else {
                    // In states 1 and 3 no character was read, so the delimiter closes an empty
                    // word: "a,,b" gives "a", "" and "b".
                    if (state != 2) NCH = 0;  // an empty word
                    wordEnd(c);
                    state = 3;
                }
            } else if (delim) {
                // Unlike R02GEL, a blank returns the word at once; later blanks in state 4 are
                // skipped.
                if (state == 2) {
                    wordEnd(' ');
                    state = 4;
                }
            } else {
                if (state != 2) {
                    // Slot 5 gets the 1-based start of the word.
                    saveTTW[5] = pos;
                    NCH = 0;
                    state = 2;
                }
                append(c);
            }
        }
        if (!returned) {
            // At the line end, a word in progress, or the empty word after a trailing delimiter,
            // is returned with IERR 1. States 1 and 4 have nothing left, so IERR is -1.
            if (state == 2 || state == 3) {
                if (state == 3) NCH = 0;
                wordEnd(' ');
                IERR = 1;
            } else {
                IERR = -1;
            }
            state = 7;
        }
    } else {
        IERR = -1;
    }
    // A cut word turns IERR 0 or 1 into -2.
    if (returned && cut) IERR = -2;
    // Slots 0 to 2 are saved on every path, so once in state 7 later calls return false with -1.
    saveTTW[0] = state;
    saveTTW[1] = count;
    saveTTW[2] = pos;
    return returned;
}

int NFIELDS(std::string_view LINE, std::string_view DELIMS) {
    std::string_view delims = charList(DELIMS, 64);
    if (delims.empty()) delims = " ";
    const int l = TRIMLEN(LINE);
    int state = 1;
    int count = 0;
    for (int p = 1; p <= l; ++p) {
        const char c = charAt(LINE, p);
        const bool delim = inList(c, delims);
        if (delim && c == ' ') {
            if (state == 2) {
                ++count;
                state = 4;
            }
        } else if (delim) {
            if (state != 4) ++count;
            state = 3;
        } else {
            state = 2;
        }
    }
    if (state == 2 || state == 3) ++count;
    return count;
}

int FINDWRD(std::string_view PATTERN, std::string_view LINE, int I1, int I2,
            std::string_view DELIMS, int CASE) {
    // Returns the 1-based position in LINE of the first match of PATTERN (trailing blanks dropped)
    // that starts between I1 and I2, or 0. A match must start at the line start or after a
    // delimiter, unless the delimiter list begins with '?'. Nothing is required after it, so "ab"
    // is found in "abc". A nonzero CASE compares letters without case.
    const std::string_view pattern = PATTERN.substr(0, std::min<std::size_t>(PATTERN.size(), 1024));
    const std::string_view line = LINE.substr(0, std::min<std::size_t>(LINE.size(), 1024));
    std::string_view delims = charList(DELIMS, 64);
    if (delims.empty()) delims = " ";
    const int l = TRIMLEN(line);
    const int p = TRIMLEN(pattern);
    if (p == 0) return 0;
    const int first = I1 <= 1 ? 1 : I1;
    // An I2 outside [first, l-p] is replaced by l-p+1, the last start where the pattern fits: with
    // l 10 and p 3 that is 8.
    const int last = (I2 >= first && I2 <= l - p) ? I2 : l - p + 1;
    if (first > last) return 0;
    const bool everywhere = delims[0] == '?';
    auto same = [CASE](char a, char b) {
        if (CASE == 0) return a == b;
        // Only ASCII a to z are folded, by the distance of 32 to A to Z.
        auto up = [](char x) { return (x >= 'a' && x <= 'z') ? static_cast<char>(x - 32) : x; };
        return up(a) == up(b);
    };
    for (int k = first; k <= last; ++k) {
        // The character before the start goes through charAt, so any blank-set character is
        // checked against the list as ' '.
        if (!everywhere && k > 1 && !inList(charAt(line, k - 1), delims)) continue;
        int j = 0;
        while (j < p && same(line[static_cast<std::size_t>(k - 1 + j)],
                             pattern[static_cast<std::size_t>(j)]))
            ++j;
        if (j == p) return k;
    }
    return 0;
}

// ----------------------------------------------------------- command line

void R02TWKV1(std::string_view LINE, std::string_view DELIMS, std::string_view BOUNDS,
              std::string_view LINKERS, std::string_view PREFIXES,
              std::vector<std::string>& KEYS, std::vector<std::string>& VALUES, int& NKEYS,
              std::vector<std::string>& ARGS, int& NARGS, int& IERR) {
    const int l = TRIMLEN(LINE);
    // A blank line returns at once, leaving NKEYS, NARGS and IERR untouched.
    if (l == 0) return;
    NKEYS = 0;
    NARGS = 0;
    // Keys and values share an index, so the smaller of the two lists bounds the keyword count.
    const int keyCapacity = static_cast<int>(std::min(KEYS.size(), VALUES.size()));
    const int argCapacity = static_cast<int>(ARGS.size());

    // A word naming an existing path is never a keyword, even when FIRSTIN matches it against
    // PREFIXES.
    auto fileExists = [](std::string_view word) {
        struct stat st;
        return ::stat(std::string(word).c_str(), &st) == 0;
    };
    // Stores WORD in the element; false (with a message) when it is longer.
    auto store = [&](std::string& element, std::string_view word) {
        if (word.size() > element.size()) {
            I05MES("R02TWKV1 --E- Word longer than " + std::to_string(element.size()) +
                   " characters: " + shownName(word.substr(0, 40)) + "...");
            return false;
        }
        // The element keeps its size: the word is copied over blanks.
        std::fill(element.begin(), element.end(), ' ');
        word.copy(element.data(), word.size());
        return true;
    };

    // Slot 0 = 1 starts a fresh scan, and slot 7 = 0 turns JOIN off.
    SaveTTW save = {1, 0, 0, 0, 0, 0, 0, 0, ' '};
    std::string word(256, ' ');
    std::string stack(32, ' ');
    bool valueMayFollow = false;
    // A line of L characters has at most L+1 words, empty ones included, plus the call that finds
    // the end. That call reports -1, so a complete parse returns with IERR -1.
    for (int k = 1; k <= l + 2; ++k) {
        int nch;
        R02TNW3(LINE, -1, DELIMS, BOUNDS, LINKERS, word, nch, save, stack, IERR);
        if (IERR < 0) return;
        if (IERR == 3) {  // cut at the end of the line: refused like a cut inside it
            IERR = -2;
            return;
        }
        int n;
        LJUST(word, n);
        const std::string_view w(word.data(), static_cast<std::size_t>(TRIMLEN(word)));
        const bool keyword = FIRSTIN(w, PREFIXES) != 0 && !fileExists(w);
        // Each keyword gets a blank value. The next word becomes that value unless it is itself a
        // keyword; after a value, words are arguments again.
        if (keyword) {
            if (NKEYS >= keyCapacity) {
                I05MES("R02TWKV1 --E- Too many keywords (at most " + std::to_string(keyCapacity) +
                       "): " + shownName(w.substr(0, 40)));
                IERR = -6;
                return;
            }
            if (!store(KEYS[static_cast<std::size_t>(NKEYS)], w)) {
                IERR = -6;
                return;
            }
            std::string& value = VALUES[static_cast<std::size_t>(NKEYS)];
            std::fill(value.begin(), value.end(), ' ');
            ++NKEYS;
            valueMayFollow = true;
        } else if (valueMayFollow) {
            // NKEYS is at least 1 here, since valueMayFollow is set only after a keyword is
            // stored.
            if (!store(VALUES[static_cast<std::size_t>(NKEYS - 1)], w)) {
                IERR = -6;
                return;
            }
            valueMayFollow = false;
        } else {
            if (NARGS >= argCapacity) {
                I05MES("R02TWKV1 --E- Too many arguments (at most " + std::to_string(argCapacity) +
                       "): " + shownName(w.substr(0, 40)));
                IERR = -6;
                return;
            }
            if (!store(ARGS[static_cast<std::size_t>(NARGS)], w)) {
                IERR = -6;
                return;
            }
            ++NARGS;
        }
    }
}
