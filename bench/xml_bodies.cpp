// Prints what the XML parser of bodies from outside spends on a body as large as a
// request's may be (256 KiB): a plain one within every bound, and malformed ones that
// a hostile peer may send, each faulty from its first bytes on. The median of the
// rounds, in CPU time of this process.
//
//   xml_bodies [-rounds N]
#include "fwk/cPropertyList.h"
#include "fwk/fwk.h"
#include "fwktest/MalformedXml.h"
#include "treekit/xml.h"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

double CpuUs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// The median CPU time of one parse over `rounds`, and whether the body was accepted.
double ParseUs(const std::string& text, int rounds, bool& accepted) {
    std::vector<double> samples;
    for (int i = 0; i < rounds; ++i) {
        const double start = CpuUs();
        xmlDoc* doc = xml::xmlParseSafe(text);
        samples.push_back(CpuUs() - start);
        accepted = doc != nullptr;
        xmlFreeDoc(doc);
    }
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// Elements with text, within the bounds of nodes, as large as `size`.
std::string Plain(std::size_t size) {
    std::string text = "<r>";
    const std::string element = "<b>text of a plain body, within bounds</b>";
    while (text.size() + element.size() + 4 <= size) {
        text += element;
    }
    return text + "</r>";
}

} // namespace

int main(int argc, char** argv) {
    fwk::fwkInit(argc, argv, "");
    const int rounds = std::max(1, fwk::fwkProperties().GetArgInt32ForKey("rounds", 21));
    const std::size_t size = 256 * 1024;
    std::vector<fwktest::MalformedXml> bodies = {{"Plain", Plain(size)}};
    for (fwktest::MalformedXml& body : fwktest::MalformedDocuments(size)) {
        bodies.push_back(std::move(body));
    }
    std::printf("%-28s %8s %9s %12s %8s\n", "body", "bytes", "result", "CPU us", "x plain");
    double plainUs = 0;
    for (const fwktest::MalformedXml& body : bodies) {
        bool accepted = false;
        const double us = ParseUs(body.text, rounds, accepted);
        plainUs = plainUs > 0 ? plainUs : us;
        std::printf("%-28s %8zu %9s %12.1f %8.3f\n", body.name.c_str(), body.text.size(),
                    accepted ? "accepted" : "refused", us, us / plainUs);
    }
    fwk::fwkDeinit(true);
    return 0;
}
