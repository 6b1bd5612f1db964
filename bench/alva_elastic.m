% Times the peer ALVA (MATLAB code, run here under GNU Octave) on the work the
% layered-elastic benchmarks measure, for bench_elastic_forward and
% bench_elastic_backcalc:
%
%   octave-cli --no-gui -q bench/alva_elastic.m ALVA_DIR forward
%     a 9-sensor surface basin of a three-layer road with ALVA's default
%     integration; prints "forward SECONDS" (median of 3 after a warm-up),
%     then "uz" and the nine deflections in mm
%   octave-cli --no-gui -q bench/alva_elastic.m ALVA_DIR backcalc
%     ALVA's own example basin, its Nelder-Mead search on log moduli; prints
%     "backcalc SECONDS EVALUATIONS E1 E2 E3"
args = argv();
addpath(fullfile(args{1}, 'basic'));
warning('off', 'all');
offsets = [0 200 300 450 600 900 1200 1500 1800];
if strcmp(args{2}, 'forward')
  alva.analysis = 'Full'; alva.bond = 'Bonded'; alva.N = 300; alva.n = 30;
  alva.zi = [150 750]; alva.E = [3000 200 40]; alva.nu = [0.30 0.35 0.40]; alva.kh = [1e9 1e9];
  alva.q = 0.707; alva.a = 150; alva.Xl = [0 0];
  alva.Xd = [offsets' zeros(9, 2)];
  init_LET(alva);
  t = zeros(1, 3);
  for i = 1:3
    tic; r = init_LET(alva); t(i) = toc;
  end
  printf('forward %.6f\n', median(t));
  printf('uz'); printf(' %.9f', r.uz); printf('\n');
else
  b.analysis = 'Full'; b.bond = 'Bonded'; b.N = 300; b.n = 30;
  b.zi = [161 421]; b.nu = [0.35 0.35 0.35]; b.kh = [1e9 1e9];
  b.q = 0.7; b.a = 150; b.Xl = [0 0]; b.gpos = offsets;
  b.dFWD = [298.9 244.2 220.07 175.0 138.0 97.3 72.2 57.4 47.6] .* 1e-3;
  b.Xd = [offsets' zeros(9, 2)];
  options = optimset('MaxIter', 1e3, 'MaxFunEvals', 1e4, 'TolFun', 1e-4, 'TolX', 1e-4);
  b.E = [200 200 200];
  tic; [xmin, fval, flag, out] = fminsearch(@(x) inv_loop(x, b), log10(b.E) ./ 8, options); t = toc;
  printf('backcalc %.3f %d %.3f %.3f %.3f\n', t, out.funcCount, 10 .^ (xmin .* 8));
end
