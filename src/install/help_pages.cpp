// ShowHelp: the pages of help, one screen each, always from the first. Y
// goes on to the next page, N ends help with the page left on the screen,
// and the last page ends on any key with the screen cleared. What differs
// from page to page is in the table kPages; adding a page is adding a row
// (and its golden screen).
#include <iterator>
#include <string>
#include <string_view>

#include "install/install_steps.h"
#include "install/trvins7.h"

namespace trv::install {

namespace {

// What a page does once it is drawn.
enum class PageEnd {
  kYesNo,   // Y goes on to the next page, N ends help with the page left as it is
  kAnyKey,  // any key ends help
};
// What happens to the screen after the page's key.
enum class PageWipe {
  kNone,
  kPrompt,  // the prompt is wiped: BlankLine centred on its row
  kScreen,  // the screen is cleared
};

struct HelpPage {
  int top, left, bottom, right;  // the window's interior
  std::string_view title;
  std::span<const PaddedLine> lines;
  int prompt_row;
  std::string_view prompt;
  PageEnd end;
  PageWipe wipe;
};

constexpr PaddedLine kPage1[] = {
    {6, "TARVN (series 7) uses an alphabetically INDEXED airport and aircraft", 68},
    {7, "file so that records can be accessed instantly. It takes no longer", 68},
    {8, "to search airports with the last name of ZORO than it does for ACE.", 68},
    {9, "This INSTALL program prepares these special alphabetised directories", 68},
    {10, "for a maximum of 9,999 records in each directory.", 68},
};

constexpr PaddedLine kPage2[] = {
    {9, "Series 7 requires the computer to have a FIXED disk attached and", 64},
    {10, "formatted with Microsoft DOS 3.1 or above. Some close compatible", 64},
    {11, "DOS systems such as COMPAQ and AT&T work just fine if they are", 64},
    {12, "compatible versions. Logical drives C/D/E/F/G supported.", 64},
};

// Row 12: a double rule of 62 characters 205.
constexpr std::string_view kPage3Rule =
    "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
    "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
    "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD";
static_assert(kPage3Rule.size() == 62);

constexpr PaddedLine kPage3[] = {
    {6, "INDEXED airport and aircraft records are treated EXACTLY", 68},
    {7, "the same way with the exception of their own specific fields of", 68},
    {8, "information. These files store all of the data that you will", 68},
    {9, "keep for airports and aircraft. Since there are 2 such files", 68},
    {10, "we keep them seperated in 2 seperate directories. They are:", 67},
    {11, "\\TRV\\AIRPORT   and   \\TRV\\AIRCRAFT", 34},
    {12, kPage3Rule, 62},
    {14, "The ADVENTURES and FLIGHT PLANS are stored in a special directory.", 67},
    {15, "INSTALL creates a directory labeled \\TRV\\ADV which is", 67},
    {16, "not special except for the name. EDIT PARAMETERS will allow", 67},
    {17, "you to change the names of default directories. It is not", 67},
    {18, "recommended. Old FP'S and ADVENTURES are DELETED from this", 67},
    {19, "directory so nothing else should be stored in \\TRV\\ADV.", 67},
};

constexpr PaddedLine kPage4[] = {
    {9, "SPACE REQUIREMENTS for the TARVEN system programs, parameters and", 68},
    {10, "overlay (.OVL) files is 800,000 bytes MINIMUM. One (1) megabyte", 67},
    {11, "is preferrable. Space requirements for AIRPORT, AIRCRAFT and the", 67},
    {12, "ADVENTURE/FP's records will depend on the number of your files.", 67},
    {13, "You should plan to keep about 1 1/2 million bytes of disk space", 67},
    {14, "available for a normal installation and use. (1500 airports)", 67},
    {15, "This can be reduced if you delete old FLIGHT PLANS and ADVENTURE", 67},
    {16, "files on a regular basis. Prudent allocation of disk space is", 67},
    {17, "always important.", 67},
};

constexpr PaddedLine kPage5[] = {
    {5, "A special little file named PARM.OVL is created when you choose", 67},
    {6, "to RUN the INSTALL program. Once it is created, you can edit it", 67},
    {7, "whenever you wish. This file contains information such as your", 67},
    {8, "personal name and phone, directory paths and a very nice choice", 67},
    {9, "of color combinations. INSTALL will NOT copy the ARCed files", 67},
    {10, "that contain AIRPORT and ADVKIT code information. They are", 67},
    {11, "provided as examples and you can un-arc them into their proper", 67},
    {12, "directories if you wish. There are over 600 airports available", 67},
    {13, "in LANDINGS.ARC, complete with INDEX files and ready to use.", 67},
    {14, "We provide some ADVENTURES and MODES in ADVKIT1.ARC as examples.", 67},
};

// Page 2's prompt stands on its window's bottom border row (14).
constexpr HelpPage kPages[] = {
    {5, 5, 11, 75, " HELP 1", kPage1, 15, "More Help Y-N", PageEnd::kYesNo, PageWipe::kNone},
    {8, 7, 13, 77, " HELP 2", kPage2, 14, "More Help Y-N", PageEnd::kYesNo, PageWipe::kNone},
    {5, 5, 20, 79, " HELP 3", kPage3, 23, "More Help Y-N", PageEnd::kYesNo, PageWipe::kNone},
    {8, 5, 18, 77, " HELP 4", kPage4, 23, " More Help Y-N ", PageEnd::kYesNo, PageWipe::kPrompt},
    {4, 5, 15, 79, " HELP 5", kPage5, 23, " Any Key ", PageEnd::kAnyKey, PageWipe::kScreen},
};

void DrawPage(Installer& installer, const HelpPage& page) {
  console::Console& console = installer.console;
  console.ClearScreen();
  DrawInstallWindow(installer, page.top, page.left, page.bottom, page.right, -1, -1,
                    std::string(page.title));
  WriteLines(console, page.lines);
  console.CenterLine(page.prompt_row, page.prompt);
}

}  // namespace

int HelpPageCount() { return static_cast<int>(std::size(kPages)); }

void ShowHelp(Installer& installer) {
  console::Console& console = installer.console;
  for (const HelpPage& page : kPages) {
    DrawPage(installer, page);
    bool more = false;
    if (page.end == PageEnd::kYesNo) {
      more = console.WaitKeyFrom("YN") == "Y";
    } else {
      console.WaitAnyKey();
    }
    switch (page.wipe) {
      case PageWipe::kNone: break;
      // BlankLine holds 50 blanks here: help is only shown from the menus.
      case PageWipe::kPrompt: console.CenterLine(page.prompt_row, installer.state.BlankLine); break;
      case PageWipe::kScreen: console.ClearScreen(); break;
    }
    if (!more) return;  // N: the page stays until the menu redraws
  }
}

}  // namespace trv::install
