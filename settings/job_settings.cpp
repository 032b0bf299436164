/*
 * Builds a job's settings value by copying the record, cutting options, mirror and rotation
 * placement, and file name.
 */
#include "settings/job_settings.h"

#include "settings/app_settings.h"

JobSettings JobSettingsOf(const AppSettings& settings) {
  JobSettings job;
  job.record = settings.userDevMode;
  job.cutting = settings.cutting;
  job.placement = {settings.GetMirX(), settings.GetMirY(), settings.GetRot()};
  job.fileName = settings.vertexFileName;
  return job;
}
