// Reports from a GPS source: the first with the first fix, then every
// interval_seconds or as SmartBeaconing decides, only while there is a
// current fix.
#ifndef STELLMARK_GPS_REPORTS_H_
#define STELLMARK_GPS_REPORTS_H_

#include "gpsd.h"
#include "settings_record.h"

namespace stellmark {

// Waits for a current fix (a whole receiver cycle: GpsdSource::settling())
// and sends a report with it; in one-shot mode (|periodic| false) returns
// after that report (send_aprs_packet, whose failure ends the run). In
// periodic mode goes on until Ctrl+C (Interrupted): with the smart_beaconing
// object by that rule (corners and stops measured against Bearings),
// otherwise every interval_seconds, which is read before anything is sent.
// An upload keeps one APRS-IS session; a report due while it is down is not
// kept, and the fix of the moment the session is back goes out. A dry run
// prints each report. While there is no current fix no report falls due;
// one due meanwhile goes out with the fix's return.
void run_gps_reports(const Settings& settings, GpsdSource& gps, const GpsdSource::Clock& clock,
                     bool periodic);

}  // namespace stellmark

#endif  // STELLMARK_GPS_REPORTS_H_
