'use strict';
// The set-up of the test files whose pages talk to the account service: one browser and one
// stand-in service for the whole file, started before its first test and closed after its last.
// `use` receives { env, service } once both run. With `fresh`, the service is reset before every
// test: reachable again, no replaced answers, no recorded requests (accounts and sessions stay).
const { before, after, beforeEach } = require('node:test');
const { startEnv } = require('./browser');
const { startAccountService } = require('./account-service');

function withAccountEnv(use, { fresh = false } = {}) {
  const started = {};
  before(async () => {
    started.env = await startEnv();
    started.service = await startAccountService({ pageOrigin: started.env.origin });
    use(started);
  });
  after(async () => {
    await started.service?.close();
    await started.env?.close();
  });
  if (fresh) beforeEach(() => started.service.reset());
}

module.exports = { withAccountEnv };
